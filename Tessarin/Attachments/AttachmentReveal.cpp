/*
 * Asks for a file to be shown in the file manager and turns a failed answer into a banner,
 * skipping it when the model is gone by then.
 */
#include "Tessarin/Attachments/AttachmentReveal.h"

#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

void revealAttachmentFile(const QUrl& file, AppModel* model, FileManagerRevealEnvironment environment)
{
    revealInFileManager(file, [model = QPointer<AppModel>(model)](bool shown) {
        if (!shown && model)
            model->setBanner(AppBanner::warning(
                QCoreApplication::translate("AttachmentReveal", "在文件管理器中显示失败：没有可用的文件管理器")));
    }, std::move(environment));
}

} // namespace tessarin
