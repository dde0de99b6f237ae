/*
 * Drives SystemDictation against a hand-built menu bar and checks both which item it triggers and
 * what it logs. A message handler gathers the dictation category's lines into a shared list, in
 * call order, and the test reads them by index.
 */
#include "Tessarin/Platform/Speech/SystemDictation.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

QStringList logged;

// A plain function, because qInstallMessageHandler takes a function pointer and a capturing lambda
// would not convert; that is why the list sits at namespace scope.
void keep(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) == QLatin1String("com.vemlo.tessarin.dictation"))
        logged.append(message);
}

TEST(SystemDictation, FindsAnEnabledVisibleItemDeepInTheMenusAndLogsTheAttempt)
{
    QMenuBar bar;
    QMenu* edit = bar.addMenu(QStringLiteral("编辑"));
    QMenu* speech = edit->addMenu(QStringLiteral("语音"));
    QMenu* deeper = speech->addMenu(QStringLiteral("听写"));
    QAction* disabled = speech->addAction(QStringLiteral("开始听写"));
    disabled->setObjectName(QStringLiteral("startDictation:"));
    disabled->setEnabled(false);
    QAction* hidden = edit->addAction(QStringLiteral("开始听写"));
    hidden->setObjectName(QStringLiteral("startDictation:"));
    hidden->setVisible(false);

    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep);
    EXPECT_FALSE(SystemDictation::start(&bar)); // only skipped items so far
    // Added only after the failed start, so the two decoys are shown to be skipped, not merely
    // found later.
    QAction* real = deeper->addAction(QStringLiteral("开始听写"));
    real->setObjectName(QStringLiteral("startDictation:"));
    int started = 0;
    QObject::connect(real, &QAction::triggered, [&] { ++started; });
    EXPECT_TRUE(SystemDictation::start(&bar));
    EXPECT_FALSE(SystemDictation::stop(&bar));
    // Put back before the assertions, since a failing ASSERT_EQ returns at once and would leave
    // the handler installed.
    qInstallMessageHandler(previous);

    EXPECT_EQ(started, 1);
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[0], QStringLiteral("开始听写 ok=false inputSource=-")); // nothing has the focus
    EXPECT_EQ(logged[1], QStringLiteral("开始听写 ok=true inputSource=-"));
    EXPECT_EQ(logged[2], QStringLiteral("停止听写 viaMenu=false inputSource=-"));
}

} // namespace
