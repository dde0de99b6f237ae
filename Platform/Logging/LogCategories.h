/*
 * Lets other sources log to a shared category, as in qCDebug(session). Each declaration needs its
 * one definition in the .cpp file, or code that uses the category fails to link.
 */
#pragma once

#include <QLoggingCategory>

// One category per area, all under "com.vemlo.tessarin.".
namespace tessarin::log {
Q_DECLARE_LOGGING_CATEGORY(session)
Q_DECLARE_LOGGING_CATEGORY(connection)
Q_DECLARE_LOGGING_CATEGORY(send)
Q_DECLARE_LOGGING_CATEGORY(store)
Q_DECLARE_LOGGING_CATEGORY(keystore)
Q_DECLARE_LOGGING_CATEGORY(api)
Q_DECLARE_LOGGING_CATEGORY(accountSync)
Q_DECLARE_LOGGING_CATEGORY(operation)
Q_DECLARE_LOGGING_CATEGORY(moments)
Q_DECLARE_LOGGING_CATEGORY(momentActivity)
Q_DECLARE_LOGGING_CATEGORY(momentFeed)
Q_DECLARE_LOGGING_CATEGORY(call)
Q_DECLARE_LOGGING_CATEGORY(app)
} // namespace tessarin::log
