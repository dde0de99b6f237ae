/*
 * Photographs the preview, the settings view and the forward sheet of a finished screenshot,
 * passing each state to `shoot` under a numbered name. One drawn picture is written to a temporary
 * folder and a shortened copy of it plays the unreadable file; the previews and forward sheets
 * open one of these two. Each scene builds its widgets in a block of its own, waits until the
 * picture has loaded or failed, then drives the widget and shoots it. Scenes in the dark
 * appearance change the shared preferences and set them to system again before the next scene
 * starts. Without `preferences` these scenes and the settings view are left out.
 */
#include "tools/screenshot-tour/ScreenshotResultsTour.h"

#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSheet.h"
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

namespace tessarin {

namespace {

// A desktop with a document window and a chart, as a user might capture it.
QImage desktopPicture()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 1280, 800);
    sky.setColorAt(0, QColor(72, 110, 170));
    sky.setColorAt(1, QColor(190, 120, 150));
    p.fillRect(image.rect(), sky);
    const QRectF window(120, 90, 1040, 620);
    QPainterPath frame;
    frame.addRoundedRect(window, 12, 12);
    p.fillPath(frame, QColor(250, 250, 248));
    // The title bar takes two fills so that the frame's rounded corners stay visible: this one
    // spans the full width but starts 12 pixels down, where the corner curve has ended, and the
    // next fills the top rows inset by 12 on both sides.
    p.fillRect(QRectF(window.left(), window.top() + 12, window.width(), 40), QColor(232, 233, 236));
    p.fillRect(QRectF(window.left() + 12, window.top(), window.width() - 24, 20), QColor(232, 233, 236));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor::fromHsv(i * 40, 180, 230));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(window.left() + 26 + i * 22, window.top() + 26), 7, 7);
    }
    p.setPen(QColor(60, 60, 64));
    QFont heading = p.font();
    heading.setPixelSize(30);
    heading.setBold(true);
    p.setFont(heading);
    p.drawText(QPointF(window.left() + 60, window.top() + 120), QStringLiteral("季度销售汇总"));
    // Widths repeat with `line % 3`: 420, 360, 300, then again, so the grey strips look like lines
    // of text of uneven length.
    for (int line = 0; line < 6; ++line)
        p.fillRect(QRectF(window.left() + 60, window.top() + 160 + line * 34, 420 - (line % 3) * 60, 12), QColor(205, 207, 212));
    const QColor bars[] = {QColor(7, 193, 96), QColor(64, 140, 230), QColor(250, 160, 40), QColor(230, 80, 90)};
    for (int bar = 0; bar < 8; ++bar) {
        // Multiplying by 53 and taking the rest by 7 scatters the heights without random numbers,
        // so each run draws the same chart: bar 0 gives 0 and 90 pixels, bar 1 gives 4 and 242,
        // bar 5 gives 6 and 318, the tallest.
        const double height = 90 + (bar * 53 % 7) * 38;
        p.fillRect(QRectF(window.left() + 580 + bar * 52, window.bottom() - 80 - height, 34, height), bars[bar % 4]);
    }
    // Painting has to end before the image is handed out, as a painter must not be active on an
    // image that is being passed on.
    p.end();
    return image;
}

// Answers after a moment; the conversation named `failing` is refused.
ScreenshotForwardSheet::Send slowSend(AppModel* model, QString failing)
{
    // The model is held through a QPointer because it may be destroyed during the pause; the send
    // then counts as refused. As a coroutine lambda reads its captures from the closure and not
    // from its own frame, the returned function has to stay alive until the pending calls have
    // finished.
    return [model = QPointer<AppModel>(model), failing](QUrl, ConversationID to) -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        co_return model && model->conversationTitle(to) != failing;
    };
}

void waitForPicture(ScreenshotPreview& preview)
{
    // Waits for the end of loading and not for a picture, so that it also returns for the file
    // that can't be read.
    tourWaitUntil([&] { return !preview.isLoading(); });
}

void waitForPreview(ScreenshotForwardSheet& sheet)
{
    // A failed preview ends the wait as well; the scene with the broken file depends on this.
    tourWaitUntil([&] { return sheet.previewLoaded() || sheet.previewFailed(); });
}

} // namespace

void shootScreenshotResultScreens(const TourShot& shoot, AppModel* model, AppPreferences* preferences)
{
    // Removes the folder and the pictures in it when it is destroyed. Declared first, it outlives
    // the widgets below that read from it.
    QTemporaryDir scratch;
    const QString root = QDir(scratch.path()).filePath(QStringLiteral("screenshots"));
    // Without a written file there is nothing to open, so the whole tour of these screens ends
    // here without a shot.
    const std::optional<QUrl> url = TemporaryScreenshotFolder::write(desktopPicture(), root);
    if (!url)
        return;
    // Only the copy is cut to its first 64 bytes, far too few for a 1280 by 800 picture. The file
    // still exists, so the widgets meet a picture that fails to load and not a missing path, and
    // the whole one stays usable for the other scenes.
    QFile::copy(url->toLocalFile(), QDir(scratch.path()).filePath(QStringLiteral("broken.png")));
    QFile::resize(QDir(scratch.path()).filePath(QStringLiteral("broken.png")), 64);
    const QUrl broken = QUrl::fromLocalFile(QDir(scratch.path()).filePath(QStringLiteral("broken.png")));

    {
        ScreenshotPreview preview(*url, [] {}, [](QUrl) {});
        preview.show();
        waitForPicture(preview);
        shoot(QStringLiteral("screenshot-results-01-preview"), &preview);
        preview.copy();
        shoot(QStringLiteral("screenshot-results-02-preview-copied"), &preview);
        // Shot straight after the call, without a wait, to catch the sending state; the same
        // preview carries on from the copied one.
        preview.send();
        shoot(QStringLiteral("screenshot-results-03-preview-sending"), &preview);
    }
    {
        ScreenshotPreview preview(broken, [] {}, [](QUrl) {});
        preview.show();
        waitForPicture(preview);
        shoot(QStringLiteral("screenshot-results-04-preview-unreadable"), &preview);
    }
    if (preferences) {
        ScreenshotSettingsView settings(preferences);
        settings.show();
        shoot(QStringLiteral("screenshot-results-05-settings"), &settings);
    }

    // A reference into the model, used by this scene and by the dark one further down.
    const auto& conversations = model->conversations();
    {
        ScreenshotForwardSheet sheet(model, nullptr, *url, [] {}, [] {}, slowSend(model, QStringLiteral("carol")));
        sheet.show();
        waitForPreview(sheet);
        // Counts the recipients found. If the model has neither title, the two sending shots are
        // skipped, but the forward and no-match shots are still taken.
        int ticked = 0;
        for (const ConversationRecord& conversation : conversations) {
            const QString title = model->conversationTitle(conversation.convID);
            if (title == QStringLiteral("bob") || title == QStringLiteral("carol")) {
                sheet.toggle(conversation.convID);
                ++ticked;
            }
        }
        shoot(QStringLiteral("screenshot-results-06-forward"), &sheet);
        if (ticked > 0) {
            bool finished = false;
            // Connected before `send()`, so the end of the run can't be missed.
            QObject::connect(&sheet, &ScreenshotForwardSheet::runFinished, [&finished] { finished = true; });
            sheet.send();
            // The 300 ms pause in `slowSend` keeps the run unfinished while this shot is taken.
            shoot(QStringLiteral("screenshot-results-07-forward-sending"), &sheet);
            tourWaitUntil([&] { return finished; });
            // The failure comes from `carol`, the title given to `slowSend` above; `bob` is
            // accepted.
            shoot(QStringLiteral("screenshot-results-08-forward-failed"), &sheet);
        }
        sheet.searchField()->lineEdit()->setText(QStringLiteral("没有这个会话"));
        shoot(QStringLiteral("screenshot-results-09-forward-no-match"), &sheet);
    }
    if (preferences) {
        // Open while the appearance switches: they draw themselves in the new one.
        ScreenshotForwardSheet sheet(model, nullptr, *url, [] {}, [] {}, slowSend(model, QString()));
        sheet.show();
        waitForPreview(sheet);
        sheet.searchField()->lineEdit()->setText(QStringLiteral("没有这个会话"));
        ScreenshotSettingsView settings(preferences);
        settings.show();
        ScreenshotPreview preview(*url, [] {}, [](QUrl) {});
        preview.show();
        waitForPicture(preview);
        // The three widgets are open and their pictures loaded before the switch, so the shots
        // show how open widgets follow it and not how they look when built in the dark.
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        shoot(QStringLiteral("screenshot-results-13-forward-switched-to-dark"), &sheet);
        shoot(QStringLiteral("screenshot-results-14-settings-switched-to-dark"), &settings);
        shoot(QStringLiteral("screenshot-results-15-preview-switched-to-dark"), &preview);
        // Sets the system appearance, not whatever was chosen before the tour.
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
    if (preferences) {
        // Sheets take their colours when they open, as every sheet does.
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        {
            ScreenshotForwardSheet sheet(model, nullptr, *url, [] {}, [] {}, slowSend(model, QString()));
            sheet.show();
            waitForPreview(sheet);
            if (!conversations.empty())
                sheet.toggle(conversations.front().convID);
            shoot(QStringLiteral("screenshot-results-11-forward-dark"), &sheet);
        }
        {
            ScreenshotPreview preview(*url, [] {}, [](QUrl) {});
            preview.show();
            waitForPicture(preview);
            shoot(QStringLiteral("screenshot-results-12-preview-dark"), &preview);
        }
        // Runs after both dark widgets are gone, so the last scene opens in the system appearance
        // again.
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
    {
        // Taken last although its name carries number 10: the numbers order the pictures, not the
        // steps.
        ScreenshotForwardSheet sheet(model, nullptr, broken, [] {}, [] {});
        sheet.show();
        waitForPreview(sheet);
        shoot(QStringLiteral("screenshot-results-10-forward-unreadable"), &sheet);
    }
}

} // namespace tessarin
