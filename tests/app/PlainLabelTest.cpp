#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ElidedLineLabel.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace tessarin;

namespace {

struct Holder {
    const char* name;
    std::function<QWidget*()> make;
};

struct Colouring {
    const char* name;
    std::function<QLabel*(const QFont&)> make;
    std::function<QColor(const QLabel*)> expected;
};

// How many pixels of the picture are exactly `color`.
int pixelsOf(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return count;
}

} // namespace

// A label rows and buttons are made of (a flat button holding a title and a value) draws in the
// colour it was given, not in the text colour of the button around it.
TEST(PlainLabelTest, ALabelDrawsInItsOwnColourWhateverHoldsIt)
{
    const QColor green(7, 193, 96);
    const Holder holders[] = {
        {"plain widget", [] { return new QWidget; }},
        {"push button", [] {
             auto* button = new QPushButton;
             button->setFlat(true);
             return button;
         }},
        {"tool button", [] { return new QToolButton; }},
    };
    const Colouring colourings[] = {
        {"colour", [&](const QFont& font) { return plainLabel(QStringLiteral("WWW"), font, green); },
         [&](const QLabel*) { return green; }},
        {"token", [](const QFont& font) { return plainLabel(QStringLiteral("WWW"), font, DesignTokens::brandGreen()); },
         [](const QLabel* label) { return DesignTokens::brandGreen().in(label); }},
    };
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    for (const Holder& holder : holders) {
        for (const Colouring& colouring : colourings) {
            SCOPED_TRACE(std::string(holder.name) + ", " + colouring.name);
            std::unique_ptr<QWidget> widget(holder.make());
            auto* row = new QHBoxLayout(widget.get());
            QLabel* label = colouring.make(font);
            row->addWidget(label);
            widget->resize(200, 80);
            widget->show();
            const QImage image = label->grab().toImage();
            EXPECT_GT(pixelsOf(image, colouring.expected(label)), 20);
        }
    }
}

// A one-line label shows a name with line breaks from a server on its one line, each break as a
// space: Qt's single-line drawing turns only a line feed into a space, and a line separator put the
// rest of the name on a second line the label has no room for.
TEST(PlainLabelTest, AOneLineLabelShowsANameWithLineBreaksOnItsLine)
{
    const QFont font = Typography::systemFont(13);
    const int firstPart = QFontMetrics(font).horizontalAdvance(QStringLiteral("第一行"));
    for (const QString& name : {QStringLiteral("第一行\n第二行"), QStringLiteral("第一行\u2028第二行"),
                                QStringLiteral("第一行\u2029第二行"), QStringLiteral("第一行\r\n第二行")}) {
        SCOPED_TRACE(name.toStdString());
        ElidedLineLabel label(name, font, DesignTokens::primaryLabel());
        label.setPalette(DesignTokens::palette(Appearance::light));
        label.setAutoFillBackground(true);
        label.resize(300, 3 * QFontMetrics(font).height());
        const QImage image = label.grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, 0);
        int top = image.height(), bottom = -1, right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0);
        EXPECT_LE(bottom - top + 1, QFontMetrics(font).height());
        EXPECT_GT(right, firstPart + 8) << "the part after the break is drawn";
    }
}
