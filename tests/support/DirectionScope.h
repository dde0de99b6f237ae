#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace tessarin::test {

// Whether the text at `position` still stands inside an embedding, override or isolate opened
// before it: there the direction a peer chose would run on into our words.
inline bool insideDirectionOpenedBefore(const QString& text, qsizetype position)
{
    QList<bool> open; // true: an isolate
    for (qsizetype i = 0; i < position; ++i) {
        switch (text.at(i).unicode()) {
        case 0x202A: case 0x202B: case 0x202D: case 0x202E:
            open.append(false);
            break;
        case 0x202C:
            if (!open.isEmpty() && !open.last())
                open.removeLast();
            break;
        case 0x2066: case 0x2067: case 0x2068:
            open.append(true);
            break;
        case 0x2069:
            while (!open.isEmpty() && !open.takeLast()) {
            }
            break;
        default:
            break;
        }
    }
    return !open.isEmpty();
}

// Whether our `words` in `text` read in our own direction: the line is laid out left to right (a
// name with right-to-left letters first would turn the whole line), and no direction a peer opened
// before the words runs on into them.
inline bool readsInOurDirection(const QString& text, const QString& words)
{
    const qsizetype at = text.indexOf(words);
    return at >= 0 && !text.isRightToLeft() && !insideDirectionOpenedBefore(text, at);
}

struct NameWithDirection {
    const char* what;
    QString name;
};

// Names a peer may choose to turn our sentences around: an override, right-to-left letters, and
// an override after a closing isolate meant to end the isolate the name is put in.
inline std::vector<NameWithDirection> namesWithDirection()
{
    return {
        {"an override", QChar(0x202E) + QStringLiteral("mallory")},
        {"arabic letters", QString::fromUtf8("مرحبا")},
        {"a closing isolate first", QString(QChar(0x2069)) + QChar(0x202E) + QStringLiteral("mallory")},
    };
}

} // namespace tessarin::test
