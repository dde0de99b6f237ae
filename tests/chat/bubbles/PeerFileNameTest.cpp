#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "tests/support/HostileText.h"
#include "tests/support/ShownText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

using namespace tessarin;
using namespace tessarin::test;

namespace peerfilenametest {

// The tooltip that resting the mouse on `widget` brings up.
QString hoverToolTip(QWidget* widget)
{
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &hover);
    const QLabel* tip = visibleToolTip();
    const QString text = tip ? tip->text() : QString();
    QToolTip::hideText();
    return text;
}

} // namespace peerfilenametest

using namespace peerfilenametest;

// A peer names the file: resting the mouse on its card or picture shows the name as typed, and
// never as markup (an <img> of /dev/zero read until the window was killed).
TEST(PeerFileNameTest, FileCardsAndPicturesShowThePeersNameLiterallyOnHover)
{
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        AttachmentBubble::Inputs file;
        file.name = name;
        AttachmentBubble card(file);
        card.resize(card.sizeForWidth(AttachmentBubble::cardWidth));
        card.show();
        EXPECT_TRUE(textAsShown(hoverToolTip(&card)).contains(name));

        ImageAttachmentBubble::Inputs image;
        image.name = name;
        image.attachment.name = name;
        ImageAttachmentBubble picture(image);
        picture.resize(200, 150);
        picture.show();
        EXPECT_EQ(textAsShown(hoverToolTip(&picture)), name);
    }
}
