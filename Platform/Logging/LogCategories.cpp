/*
 * Defines the logging categories that the header declares, each as a function returning a
 * QLoggingCategory with the name given here. Logging filter rules select by these names.
 */
#include "Platform/Logging/LogCategories.h"

namespace tessarin::log {
// Names match with case, so a rule for "momentFeed" does not reach "MomentFeed". With no severity
// given, debug messages start enabled.
Q_LOGGING_CATEGORY(session, "com.vemlo.tessarin.session")
Q_LOGGING_CATEGORY(connection, "com.vemlo.tessarin.connection")
Q_LOGGING_CATEGORY(send, "com.vemlo.tessarin.send")
Q_LOGGING_CATEGORY(store, "com.vemlo.tessarin.store")
Q_LOGGING_CATEGORY(keystore, "com.vemlo.tessarin.keystore")
Q_LOGGING_CATEGORY(api, "com.vemlo.tessarin.api")
Q_LOGGING_CATEGORY(accountSync, "com.vemlo.tessarin.account-sync")
Q_LOGGING_CATEGORY(operation, "com.vemlo.tessarin.operation")
Q_LOGGING_CATEGORY(moments, "com.vemlo.tessarin.Moments")
Q_LOGGING_CATEGORY(momentActivity, "com.vemlo.tessarin.MomentActivity")
Q_LOGGING_CATEGORY(momentFeed, "com.vemlo.tessarin.MomentFeed")
Q_LOGGING_CATEGORY(call, "com.vemlo.tessarin.call")
Q_LOGGING_CATEGORY(app, "com.vemlo.tessarin.app")
} // namespace tessarin::log
