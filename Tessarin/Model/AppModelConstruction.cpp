// Construction, the instance suffix, the data directory and the path monitor.

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/AttachmentFileOpening.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Model/EndedCallDismissal.h"
#include "Tessarin/Model/MemberNameLookup.h"

#include "Platform/Keychain/QtKeychainBackend.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "Tessarin/Model/MomentBootTimeClock.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

namespace tessarin {

namespace {
constexpr double requestTimeoutSeconds = 20;

// The instance name is used as a folder and service name: one that could leave the data folder
// ("/", "..") is refused rather than followed.
void checkInstanceName()
{
    const QString name = qEnvironmentVariable("TESSARIN_INSTANCE");
    if (name.contains(QLatin1Char('/')) || name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        throw AppModel::InstanceNameError(name);
}
} // namespace

AppModel::InstanceNameError::InstanceNameError(QString name)
    : m_description(AppModelText::tr("实例名称“%1”不能包含“/”或“..”。").arg(name))
    , m_utf8(m_description.toUtf8())
{
}

QString AppModel::instanceSuffix()
{
    const QString name = qEnvironmentVariable("TESSARIN_INSTANCE");
    return name.isEmpty() ? QString() : QStringLiteral(".") + name;
}

AppModel::AppModel(QUrl serverURL, AppModelEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_serverURL(std::move(serverURL))
{
    // The monitor is ours from the start, so a refused instance name does not leak it.
    m_pathMonitor = environment.networkMonitor ? environment.networkMonitor : new SystemNetworkPathMonitor;
    m_pathMonitor->setParent(this);
    checkInstanceName();
    // Seams the environment leaves empty get their production values.
    m_clock = environment.clock ? environment.clock : std::make_shared<SystemClock>();
    m_preferences = environment.preferences ? environment.preferences : std::make_shared<MemoryPreferences>();
    m_authenticator = environment.authenticator ? environment.authenticator
                                                : std::make_shared<UnavailableAuthenticator>();
    m_notifications = environment.notifications ? environment.notifications
                                                : std::make_shared<NoNotificationCenter>();
    m_fileOpener = environment.fileOpener ? environment.fileOpener : std::make_shared<AttachmentFileOpening>();
    m_avatarCache = environment.avatarCache ? environment.avatarCache : std::make_shared<NoProfileAvatarCache>();
    m_showMainWindow = std::move(environment.showMainWindow);
    m_registerHotKey = std::move(environment.registerHotKey);

    const QString dataRoot = environment.dataRoot.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        : environment.dataRoot;
    m_dataDirectory = QDir(dataRoot).filePath(QStringLiteral("Tessarin") + instanceSuffix());
    m_favoritesArchiveRoot = environment.favoritesArchiveRoot.isEmpty()
        ? QDir(dataRoot).filePath(QStringLiteral("Tessarin/Favorites"))
        : environment.favoritesArchiveRoot;

    m_api = std::make_unique<APIClient>(APIClient::Configuration{m_serverURL, requestTimeoutSeconds});
    m_store = std::make_unique<ChatStore>(databasePath());
    m_keychainService = QStringLiteral("com.vemlo.tessarin.keys") + instanceSuffix();
    std::shared_ptr<KeychainBackend> keychain =
        environment.keychain ? environment.keychain : std::make_shared<QtKeychainBackend>();
    m_keys = std::make_unique<KeyStore>(keychain, m_keychainService);
    m_search = std::make_unique<SearchModel>(*m_store, m_clock);
    m_vault = std::make_unique<AttachmentVault>(attachmentsDirectory());
    m_vault->clearScratch();
    SessionFactory factory =
        environment.sessionFactory ? environment.sessionFactory : ChatSessionEngine::factory(m_clock);
    m_session = factory(*m_api, *m_store, *m_keys, *m_vault);
    m_deviceLink = std::make_unique<DeviceLinkModel>(*this);
    std::shared_ptr<SessionClock> momentsClock = environment.momentsClock;
    if (!momentsClock)
        momentsClock = environment.clock ? environment.clock : std::make_shared<MomentBootTimeClock>();
    QSettings* settings = environment.settings;
    if (!settings) {
        m_ownSettings = std::make_unique<QSettings>(QDir(m_dataDirectory).filePath(QStringLiteral("settings.ini")),
                                                    QSettings::IniFormat);
        settings = m_ownSettings.get();
    }
    m_moments = std::make_unique<MomentsModel>(*this, std::move(momentsClock), *settings);
    makeCallCoordinator(environment);
    makeMemberNameLookup();

    // Start the path monitor last: a usable network cuts the engine's back-off short.
    QPointer<AppModel> self(this);
    QObject::connect(m_pathMonitor, &NetworkPathMonitor::pathSatisfied, this, [self] {
        if (self)
            self->m_session->reconnectNow();
    });
    m_pathMonitor->start();
}

AppModel::~AppModel()
{
    m_pathMonitor->cancel();
    cancelTask(m_startup);
    cancelTask(m_connectionAttempt);
    cancelTask(m_bannerExpiry);
    // A pump waits for the next change of what it follows, which never comes once the model is
    // gone: cancelled, it ends on the next turn of the event loop.
    cancelPumps();
    // Store reads that the model's tasks started may still run on the pool; the store they
    // read must outlive them.
    QThreadPool::globalInstance()->waitForDone();
}

QString AppModel::databasePath() const
{
    if (!QDir(m_dataDirectory).exists() && QDir().mkpath(m_dataDirectory))
        QFile::setPermissions(m_dataDirectory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(m_dataDirectory).filePath(QStringLiteral("chat.db"));
}

QString AppModel::attachmentsDirectory() const
{
    return QDir(m_dataDirectory).filePath(QStringLiteral("Attachments"));
}

} // namespace tessarin
