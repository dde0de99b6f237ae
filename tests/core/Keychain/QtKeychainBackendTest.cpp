// The real desktop keychain, on a private session bus with its own unlocked keyring, so the test
// never touches the user's keyring. Skipped when no such bus can be started on this machine.
#include "Platform/Keychain/QtKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

using namespace tessarin;

namespace {

constexpr int startTimeoutMs = 15000;

// libsecret talks over gio's shared session-bus connection, which by default ends the whole
// process with SIGTERM once its bus goes away, as the private bus does when the test ends; any
// later event loop turn (the next test's) would then kill the test program. gio is resolved at
// run time, as QtKeychain loads libsecret.
void keepRunningWhenTheSessionBusCloses()
{
    QLibrary gio(QStringLiteral("gio-2.0"), 0);
    using BusGetSync = void* (*)(int busType, void* cancellable, void** error);
    using SetExitOnClose = void (*)(void* connection, int exitOnClose);
    using Unref = void (*)(void* object);
    const auto busGetSync = reinterpret_cast<BusGetSync>(gio.resolve("g_bus_get_sync"));
    const auto setExitOnClose = reinterpret_cast<SetExitOnClose>(gio.resolve("g_dbus_connection_set_exit_on_close"));
    const auto unref = reinterpret_cast<Unref>(gio.resolve("g_object_unref"));
    if (!busGetSync || !setExitOnClose || !unref)
        return;
    constexpr int sessionBus = 2; // G_BUS_TYPE_SESSION
    if (void* connection = busGetSync(sessionBus, nullptr, nullptr)) {
        setExitOnClose(connection, 0);
        unref(connection);
    }
}

// A dbus-daemon and a gnome-keyring-daemon started for this test only, with their data and
// runtime folders inside a private scratch folder.
class PrivateKeyring {
public:
    // Empty when everything is up, else why not.
    QString start()
    {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "gdbus"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("data"))
            || !QDir(m_folder.path()).mkpath(QStringLiteral("run")))
            return QStringLiteral("no scratch folder");
        QFile::setPermissions(m_folder.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(startTimeoutMs))
            return QStringLiteral("dbus-daemon did not start");
        while (!m_bus.canReadLine())
            if (!m_bus.waitForReadyRead(startTimeoutMs))
                return QStringLiteral("dbus-daemon printed no address");
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("run")));
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(startTimeoutMs))
            return QStringLiteral("gnome-keyring-daemon did not start");
        // The password of the throw-away login keyring it creates; written out before the channel
        // closes, since nothing here runs the event loop.
        m_keyring.write("tessarin-test");
        m_keyring.waitForBytesWritten(startTimeoutMs);
        m_keyring.closeWriteChannel();

        QProcess wait;
        wait.setProcessEnvironment(env);
        wait.start(QStringLiteral("gdbus"), {QStringLiteral("wait"), QStringLiteral("--session"),
                                             QStringLiteral("--timeout"), QStringLiteral("10"),
                                             QStringLiteral("org.freedesktop.secrets")});
        if (!wait.waitForFinished(startTimeoutMs) || wait.exitCode() != 0)
            return QStringLiteral("the keyring did not appear on the bus (%1)")
                .arg(QString::fromUtf8(m_keyring.readAllStandardError() + wait.readAllStandardError()).trimmed());

        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return {};
    }

    ~PrivateKeyring()
    {
        if (!m_address.isEmpty()) {
            keepRunningWhenTheSessionBusCloses();
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        }
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(startTimeoutMs))
                process->kill();
            process->waitForFinished(startTimeoutMs);
        }
    }

private:
    test::TempFolder m_folder;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QByteArray m_previousAddress;
};

} // namespace

TEST(QtKeychainBackendTest, StoresReplacesAndRemovesItemsInTheSecretService)
{
    PrivateKeyring keyring;
    const QString why = keyring.start();
    if (!why.isEmpty())
        GTEST_SKIP() << "no private session bus with an unlocked keyring: " << why.toStdString();

    QtKeychainBackend backend;
    const QString service = QStringLiteral("com.vemlo.tessarin.keys.test");
    const QByteArray secret = QByteArray::fromHex("00ff10203040506070ff00");

    auto missing = test::runTask(backend.read(service, QStringLiteral("adk")));
    EXPECT_TRUE(missing.notFound()) << missing.status << " " << missing.message.toStdString();

    ASSERT_TRUE(test::runTask(backend.write(service, QStringLiteral("adk"), "first",
                                            KeychainAccessibility::afterFirstUnlock)).ok());
    auto written = test::runTask(backend.write(service, QStringLiteral("adk"), secret,
                                               KeychainAccessibility::afterFirstUnlock));
    ASSERT_TRUE(written.ok()) << written.message.toStdString();
    auto read = test::runTask(backend.read(service, QStringLiteral("adk")));
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    EXPECT_EQ(read.data.toHex(), secret.toHex());
    // Another service is another namespace.
    EXPECT_TRUE(test::runTask(backend.read(service + QStringLiteral(".other"), QStringLiteral("adk"))).notFound());

    EXPECT_TRUE(test::runTask(backend.remove(service, QStringLiteral("adk"))).ok());
    EXPECT_TRUE(test::runTask(backend.read(service, QStringLiteral("adk"))).notFound());

    // The key store on the real keychain: what it writes, deleteAll finds again.
    KeyStore store(std::make_shared<QtKeychainBackend>(), service);
    const DeviceID device = DeviceID::random();
    test::runTask(store.save(secret, KeyStore::Account::adk, KeyStore::Accessibility::afterFirstUnlock));
    test::runTask(store.savePrekeyIndex({5, 2}, device));
    EXPECT_EQ(test::runTask(store.load(KeyStore::Account::adk)).toHex(), secret.toHex());
    EXPECT_EQ(test::runTask(store.loadPrekeyIndex(device)), (QList<std::uint32_t>{2, 5}));
    test::runTask(store.deleteAll());
    EXPECT_FALSE(test::runTask(store.exists(KeyStore::Account::adk)));
    EXPECT_FALSE(test::runTask(store.exists(KeyStore::Account::prekeyIndex(device))));
    EXPECT_FALSE(test::runTask(store.exists(KeyStore::indexAccount)));
}
