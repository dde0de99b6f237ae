/*
 * Converts release notes to and from JSON, decides whether the stored ones belong to the running
 * build, and splits their text into display lines. pending reads the settings entry, parses it
 * with fromJson and compares the builds. An entry that is missing or cannot be parsed gives
 * nullopt and leaves the settings untouched.
 */
#include "Tessarin/Services/DirectReleaseNotes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

namespace tessarin {

QByteArray DirectReleaseNotes::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                     {QStringLiteral("build"), build},
                                     {QStringLiteral("notes"), notes}})
        .toJson(QJsonDocument::Compact);
}

std::optional<DirectReleaseNotes> DirectReleaseNotes::fromJson(const QByteArray& data)
{
    // Broken JSON gives an empty object, whose missing values then fail the string tests.
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    const QJsonValue v = o.value(QStringLiteral("version")), b = o.value(QStringLiteral("build")),
                     n = o.value(QStringLiteral("notes"));
    // The types are strict: a build of "18" is accepted, the number 18 is not.
    if (!v.isString() || !b.isString() || !n.isString())
        return std::nullopt;
    return DirectReleaseNotes{v.toString(), b.toString(), n.toString()};
}

std::optional<DirectReleaseNotes> DirectReleaseNotes::debugPreview()
{
    const QString value = qEnvironmentVariable("TESSARIN_DEBUG_WHATS_NEW");
    if (value == QLatin1String("1"))
        return DirectReleaseNotes{QStringLiteral("0.02.02"), QStringLiteral("18"),
                                  QStringLiteral("双人语音或视频通话中可邀请其他人加入；\n文件和公众号文章支持问 AI；\n修复一些已知问题。")};
    if (value == QLatin1String("long"))
        return DirectReleaseNotes{
            QStringLiteral("0.02.02"), QStringLiteral("18"),
            QStringLiteral("收藏内容单独存储，空间配额更大，收藏较多时也不再占用聊天记录的空间；\n"
                           "群聊中的成员变动、群名修改等系统提示会按时间显示在聊天记录里；\n"
                           "修复新加入的群成员在部分情况下不显示在成员列表中的问题；\n"
                           "电脑端界面整体调整，导航栏、会话列表和聊天窗口的间距与字号更统一；\n"
                           "电脑端新增截图识字、聊天记录搜索和消息朗读等功能；\n"
                           "直接下载安装的版本支持自动检查并下载更新；\n"
                           "更新完成后首次打开会显示本次更新的内容说明；\n"
                           "修复一些已知问题。")};
    return std::nullopt;
}

namespace {
// Digit runs compare as numbers, everything else character by character.
int compareBuilds(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // At least one digit is kept, so "000" becomes "0" and not an empty run.
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            // Without leading zeros the longer run is the larger number, so 9 comes before 10 and
            // runs of any length compare without overflow. For "1.9" and "1.10" the "1" and the
            // dot match, then 9 against 10 gives -1.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c < 0 ? -1 : 1;
            // Jumps past the whole run, its leading zeros included, so "02" and "2" count as
            // equal.
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // One string is used up and the rest matched: the one with text left is larger, so "1.2" comes
    // before "1.2.1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}
} // namespace

std::optional<DirectReleaseNotes> DirectReleaseNotes::pending(QSettings& settings, const std::optional<QString>& currentBuild)
{
    // Without a usable build number nothing is compared, and the stored notes stay.
    if (!currentBuild || currentBuild->isEmpty() || *currentBuild == QLatin1String("0"))
        return std::nullopt;
    const QVariant stored = settings.value(defaultsKey);
    if (!stored.isValid())
        return std::nullopt;
    const auto notes = fromJson(stored.toByteArray());
    if (!notes)
        return std::nullopt;
    const int order = compareBuilds(*currentBuild, notes->build);
    // A match leaves the entry in the settings; DirectUpdater::consumeStoredReleaseNotes removes
    // it once the notes are shown.
    if (order == 0)
        return notes;
    if (order > 0)
        settings.remove(defaultsKey);
    return std::nullopt;
}

std::optional<QString> DirectReleaseNotes::bulletLine(const QString& line)
{
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    QString text = line;
    text.remove(edges);
    // Strips repeated marks: "• - text" loses the bullet, then the hyphen, and ends as "- text". A
    // line of marks alone becomes empty and is dropped.
    while (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QChar(0x2022) || text.front() == QChar(0x00B7))) {
        text.remove(0, 1);
        text.remove(edges);
    }
    if (text.isEmpty())
        return std::nullopt;
    return QStringLiteral("- ") + text;
}

QStringList DirectReleaseNotes::bulletLines(const QString& notes)
{
    // A CR LF pair splits twice; bulletLine drops the empty piece between them.
    static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\x0B\\x0C]"));
    QStringList lines;
    for (const QString& piece : notes.split(newline)) {
        if (const auto line = bulletLine(piece))
            lines.append(*line);
    }
    return lines;
}

} // namespace tessarin
