#pragma once

#include <QString>

namespace tessarin {

// A text as it goes to the speech engine, which takes it as a C string: a NUL would end it there
// and leave the rest of the message unread, so NULs are left out.
inline QString spokenText(QString text)
{
    text.remove(QChar(0));
    return text;
}

} // namespace tessarin
