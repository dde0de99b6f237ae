// The naming rules of the vault: blob paths, safe extensions, the file-name sanitizer and the
// month folders of the dated area.

#include "TessarinKit/Vault/AttachmentVault.h"

#include "TessarinCore/Text/DirectionControls.h"

#include <QChar>
#include <QDate>
#include <QStringList>

#include <array>

namespace tessarin {

namespace {

constexpr qsizetype maxSafeExtension = 10;
constexpr qsizetype maxSanitizedExtension = 16;
constexpr qsizetype maxStemScalars = 80;
constexpr qsizetype maxNameBytes = 200;

QString fromScalars(const QList<uint>& scalars)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
}

// Bytes the code point takes in UTF-8, for the name's byte budget.
qsizetype utf8Length(uint scalar)
{
    if (scalar < 0x80)
        return 1;
    if (scalar < 0x800)
        return 2;
    if (scalar < 0x10000)
        return 3;
    return 4;
}

// Drops the ASCII control characters, DEL with the C1 controls, direction controls and the byte
// order mark.
bool droppedScalar(uint s)
{
    return s <= 0x1F || (s >= 0x7F && s <= 0x9F) || DirectionControls::contains(s) || s == 0xFEFF;
}

// Characters that Windows does not allow in file names. Slash and backslash are missing because
// the sanitizer has already cut the name after the last of them.
bool replacedScalar(uint s)
{
    return s == '<' || s == '>' || s == ':' || s == '"' || s == '|' || s == '?' || s == '*';
}

// Leading dots go too, so ".profile" becomes "profile" and a name of only dots and blanks becomes
// empty.
QString trimDotsAndBlanks(QString text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto trimmed = [](QChar ch) { return ch == QLatin1Char('.') || ch == QLatin1Char(' '); };
    while (start < end && trimmed(text.at(start)))
        ++start;
    while (end > start && trimmed(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Names Windows keeps for devices, expected in upper case. The superscript digits one to three
// count as port numbers there as well.
bool reservedDeviceName(const QString& upper)
{
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (fixed.contains(upper))
        return true;
    if (upper.size() != 4 || !(upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar last = upper.at(3);
    return (last >= QLatin1Char('0') && last <= QLatin1Char('9')) || last == QChar(0x00B9) || last == QChar(0x00B2)
        || last == QChar(0x00B3);
}

} // namespace

std::optional<QString> AttachmentVault::safeExtension(const std::optional<QString>& fileName)
{
    if (!fileName)
        return std::nullopt;
    // Empty pieces are skipped, so "a.png." still gives "png". A name without a dot is its own
    // last piece: "photo" gives "photo".
    const QStringList pieces = fileName->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString last = pieces.last();
    // Measured before filtering; an overlong extension is rejected, not shortened.
    if (last.toUcs4().size() > maxSafeExtension)
        return std::nullopt;
    QList<uint> kept;
    for (uint scalar : last.toLower().toUcs4()) {
        // Keeping only letters and digits means no separator can get into the blob path: "a.t/x"
        // gives "tx".
        if (QChar::isLetterOrNumber(scalar))
            kept.append(scalar);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return fromScalars(kept);
}

// An ID starting with "ab" and the name "x.PNG" give "ab/<32 digits>.png". The extension is part
// of the path, so one blob under two extensions has two paths. The cleanup recovers the ID from
// the text before the first dot.
QString AttachmentVault::relativePath(const BlobID& blobID, const std::optional<QString>& fileName)
{
    const QString hex = blobID.hex();
    QString path = hex.left(2) + QLatin1Char('/') + hex;
    if (const auto extension = safeExtension(fileName))
        path += QLatin1Char('.') + *extension;
    return path;
}

QString AttachmentVault::withoutDirectionControls(const QString& fileName)
{
    QString shown = fileName;
    shown.removeIf([](QChar c) { return DirectionControls::contains(c.unicode()); });
    return shown;
}

// The order matters: cut to the last component, clean, trim, split off the extension, guard device
// names, then shorten. The stem never comes back empty; "file" stands in for it.
AttachmentVault::SanitizedName AttachmentVault::sanitizedFileName(const std::optional<QString>& fileName)
{
    // Last path component, either separator.
    QString name = fileName.value_or(QString());
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);

    QList<uint> cleaned;
    for (uint scalar : name.toUcs4()) {
        if (droppedScalar(scalar))
            continue;
        cleaned.append(replacedScalar(scalar) ? uint('_') : scalar);
    }
    name = trimDotsAndBlanks(fromScalars(cleaned));
    if (name.isEmpty())
        name = QStringLiteral("file");

    QString stem = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // After trimming, a dot is neither first nor last, so both sides have text. A tail over 16
    // code points is not taken as an extension and stays in the stem.
    if (dot > 0) {
        const QString tail = name.mid(dot + 1);
        const qsizetype scalars = tail.toUcs4().size();
        if (scalars >= 1 && scalars <= maxSanitizedExtension) {
            extension = tail;
            stem = name.left(dot);
        }
    }

    // Windows looks at the part before the first dot, so "con.tar.gz", with the stem "con.tar",
    // becomes "_con.tar".
    const QString device = stem.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (reservedDeviceName(device))
        stem.prepend(QLatin1Char('_'));

    // The extension and its dot are reserved first, so only the stem is shortened. With "pdf" 196
    // bytes remain: 65 three-byte characters fit, while ASCII text stops at 80. Whole code points
    // are counted, so none is split.
    const qsizetype extensionBytes = extension.isEmpty() ? 0 : extension.toUtf8().size() + 1;
    QList<uint> shortened;
    qsizetype bytes = 0;
    for (uint scalar : stem.toUcs4()) {
        if (shortened.size() + 1 > maxStemScalars || bytes + utf8Length(scalar) + extensionBytes > maxNameBytes)
            break;
        shortened.append(scalar);
        bytes += utf8Length(scalar);
    }
    // The cut may have left a dot or blank at the end, so the stem is trimmed again.
    stem = trimDotsAndBlanks(fromScalars(shortened));
    if (stem.isEmpty())
        stem = QStringLiteral("file");
    return {stem, extension};
}

// Attempt 0 is the plain name and attempt 2 gives "report(2).pdf". The suffix comes on top of the
// sanitizer's 200 bytes, at most 6 more for the attempts storeDatedFile makes.
QString AttachmentVault::candidateFileName(const SanitizedName& name, int attempt)
{
    QString candidate = name.stem;
    if (attempt > 0)
        candidate += QLatin1Char('(') + QString::number(attempt) + QLatin1Char(')');
    if (!name.extension.isEmpty())
        candidate += QLatin1Char('.') + name.extension;
    return candidate;
}

// The month is taken in local time, so the same instant near a month's end can land in different
// folders in different time zones. An invalid date goes to "files/1970-01". Zero padding gives the
// "2024-03" shape that the cleanup looks for.
QString AttachmentVault::datedFolder(const QDateTime& date)
{
    const QDate local = date.toLocalTime().date();
    const int year = local.isValid() ? local.year() : 1970;
    const int month = local.isValid() ? local.month() : 1;
    return QStringLiteral("files/%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

} // namespace tessarin
