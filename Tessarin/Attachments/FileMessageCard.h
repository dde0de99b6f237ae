#pragma once

#include "Tessarin/Attachments/FileTypeIcon.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"

#include <QCoreApplication>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QWidget;

namespace tessarin {

// The content of a file message: the name on up to two lines, a state line with the size, and
// the file-type icon at the trailing side. It draws itself and has no actions.
class FileMessageCard {
    Q_DECLARE_TR_FUNCTIONS(FileMessageCard)

public:
    FileMessageCard(std::optional<QString> name, qint64 sizeBytes, AttachmentState state, int width);

    std::optional<QString> name;
    qint64 sizeBytes = 0;
    AttachmentState state = AttachmentState::pending;
    int width = 260;

    // "0B", "1023B", "2KB", "1024KB", "1MB", "1.5GB": binary units, no grouping, no space.
    static QString formatBytes(qint64 bytes);
    static QString stateText(qint64 bytes, AttachmentState state);
    static QString unnamedFile();
    // The shown name where it is laid out as a line or two (a card, a header, a title): a
    // peer's line breaks pushed the preview window's one-line header out of its bar and broke
    // a card's name where nothing ends, so they are spaces here. A tooltip shows them.
    static QString oneLineName(const QString& name);

    QString displayName() const { return name.value_or(unnamedFile()); }
    QString accessibilityText() const;
    FileTypeIcon icon() const;
    bool showsProgress() const { return state == AttachmentState::transferring; }

    static QFont nameFont();
    static QFont stateFont();
    // The name as drawn: at most two lines, the middle left out of a longer one. Kept with the
    // height for the next calls while the name and width stand: sizing and painting ask for it
    // many times, and a name too long for two lines takes a dozen layouts.
    QStringList nameLines() const;
    int height() const;
    // The icon's frame, relative to the card's top-left corner.
    QRectF iconRect() const;
    // Colours come from the appearance `context` is drawn in.
    void paint(QPainter& painter, const QPointF& topLeft, const QWidget* context) const;

private:
    // The name's lines with the line spacings and height they give, for the name, width and
    // fonts they were laid out for: a paint asks for the height three times, and each fresh
    // font's metrics look its engine up again.
    struct LaidOut {
        QString name;
        int width = 0;
        QFont nameFont;
        QFont stateFont;
        QStringList lines;
        double nameLineSpacing = 0;
        double stateLineSpacing = 0;
        int height = 0;
    };
    const LaidOut& laidOut() const;
    mutable std::optional<LaidOut> m_laidOut;
};

} // namespace tessarin
