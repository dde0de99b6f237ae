#pragma once

#include <QLocale>
#include <QString>

namespace tessarin {

// The name of a language or locale identifier ("zh-Hans", "en", "zh-TW") in the language of
// `in`, from ICU's locale data; the identifier itself when ICU has no name for it.
QString languageDisplayName(const QString& identifier, const QLocale& in);

} // namespace tessarin
