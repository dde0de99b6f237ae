// Before Qt: GIO's headers have members named "signals".
#include <gio/gio.h>

#include "Tessarin/Platform/OpenWith/GioFileApplications.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace tessarin {

namespace {

QString gioText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QIcon gioIcon(GAppInfo* info)
{
    GIcon* icon = g_app_info_get_icon(info);
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name) {
            const QIcon themed = QIcon::fromTheme(QString::fromUtf8(*name));
            if (!themed.isNull())
                return themed;
        }
        return {};
    }
    if (G_IS_FILE_ICON(icon)) {
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString file = gioText(path);
        g_free(path);
        return file.isEmpty() ? QIcon() : QIcon(file);
    }
    return {};
}

FileApplications::Application gioApplication(GAppInfo* info)
{
    return {gioText(g_app_info_get_id(info)), gioText(g_app_info_get_display_name(info)), gioIcon(info)};
}

// Entries the desktop hides from its menus (NoDisplay, or not for this desktop) stay hidden.
bool gioShown(GAppInfo* info)
{
    return g_app_info_get_id(info) && g_app_info_should_show(info);
}

// The applications GIO lists for a type, shown ones only, the default first also where GIO's
// list has not caught up with it (a desktop entry added after GIO first read the folders).
class GioAppInfos {
public:
    explicit GioAppInfos(const QString& type)
    {
        if (type.isEmpty())
            return;
        const QByteArray name = type.toUtf8();
        if (GAppInfo* preferred = g_app_info_get_default_for_type(name.constData(), false))
            keep(preferred);
        GList* all = g_app_info_get_all_for_type(name.constData());
        for (GList* item = all; item; item = item->next)
            keep(G_APP_INFO(g_object_ref(item->data)));
        g_list_free_full(all, g_object_unref);
    }
    ~GioAppInfos()
    {
        for (GAppInfo* info : m_infos)
            g_object_unref(info);
    }
    GioAppInfos(const GioAppInfos&) = delete;
    GioAppInfos& operator=(const GioAppInfos&) = delete;
    const QList<GAppInfo*>& infos() const { return m_infos; }

private:
    // Takes the reference; drops hidden entries and repeats.
    void keep(GAppInfo* info)
    {
        const bool repeated = std::any_of(m_infos.cbegin(), m_infos.cend(),
                                          [info](GAppInfo* kept) { return g_app_info_equal(kept, info); });
        if (gioShown(info) && !repeated)
            m_infos.append(info);
        else
            g_object_unref(info);
    }
    QList<GAppInfo*> m_infos;
};

} // namespace

std::shared_ptr<FileApplications> FileApplications::system()
{
    return std::make_shared<GioFileApplications>();
}

QString GioFileApplications::typeOf(const QString& fileName) const
{
    // By the name alone: nothing of the file is read, and the type is GIO's own MIME type.
    gchar* type = g_content_type_guess(QFile::encodeName(fileName).constData(), nullptr, 0, nullptr);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    const QString result = gioText(mime);
    g_free(mime);
    g_free(type);
    return result;
}

std::optional<FileApplications::Application> GioFileApplications::defaultApplication(const QString& type) const
{
    if (type.isEmpty())
        return std::nullopt;
    GAppInfo* info = g_app_info_get_default_for_type(type.toUtf8().constData(), false);
    if (!info)
        return std::nullopt;
    std::optional<Application> application;
    if (gioShown(info))
        application = gioApplication(info);
    g_object_unref(info);
    return application;
}

QList<FileApplications::Application> GioFileApplications::applications(const QString& type) const
{
    QList<Application> found;
    const GioAppInfos infos(type);
    for (GAppInfo* info : infos.infos())
        found.append(gioApplication(info));
    return found;
}

std::optional<QString> GioFileApplications::open(const QString& file, const QString& id) const
{
    const auto failed = [] { return QCoreApplication::translate("FileApplications", "无法用这个应用打开文件。"); };
    // Only an application the desktop lists for the file's type; never one named by anyone else.
    const GioAppInfos infos(typeOf(file));
    const auto chosen = std::find_if(infos.infos().cbegin(), infos.infos().cend(),
                                     [&id](GAppInfo* info) { return gioText(g_app_info_get_id(info)) == id; });
    if (chosen == infos.infos().cend())
        return failed();
    GFile* target = g_file_new_for_path(QFile::encodeName(file).constData());
    GList files{target, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(*chosen, &files, nullptr, &error);
    g_object_unref(target);
    if (launched)
        return std::nullopt;
    const QString reason = error && error->message ? QString::fromUtf8(error->message) : failed();
    g_clear_error(&error);
    return reason;
}

} // namespace tessarin
