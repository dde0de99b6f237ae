#pragma once

#include <QCoreApplication>
#include <QString>

#include <exception>

namespace tessarin {

// The one short user text for any error, translated into the interface language; everything
// it does not recognise reads "操作未完成，请重试。". Logs the error at debug level (private).
QString userMessageFor(const std::exception& error);

// A fixed user text looked up in the interface language, the Chinese text being the key.
QString localizedText(const char* text);

// The model's fixed user texts: AppModelText::tr("…") is localizedText("…") that lupdate can see.
class AppModelText {
    Q_DECLARE_TR_FUNCTIONS(AppModel)
};

} // namespace tessarin
