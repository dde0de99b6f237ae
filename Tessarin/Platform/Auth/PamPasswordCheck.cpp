/*
 * Runs one PAM transaction per check and reduces its status to four outcomes. check() hands PAM
 * the password through the conversation context, PAM calls converse() for it during
 * authentication, and outcomeOf() sorts the final status. A transaction that cannot be started
 * counts as unavailable.
 */
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"

#include <security/pam_appl.h>
#include <sodium.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tessarin {
namespace {

// Answers every hidden prompt with the password; PAM frees what it receives.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* context)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto* password = static_cast<const QByteArray*>(context);
    // Zeroed memory leaves the answer null for messages that are not hidden prompts and lets the
    // clean-up below see which entries were filled.
    auto* answers = static_cast<pam_response*>(std::calloc(std::size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF)
            continue;
        answers[i].resp = strndup(password->constData(), std::size_t(password->size()));
        if (!answers[i].resp) {
            // Earlier answers already hold copies of the password, so they are wiped before being
            // freed; PAM gets none of them on failure.
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) {
                    sodium_memzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

PamPasswordCheck::Outcome outcomeOf(int status)
{
    switch (status) {
    case PAM_SUCCESS: return PamPasswordCheck::Outcome::accepted;
    case PAM_AUTH_ERR: return PamPasswordCheck::Outcome::wrongPassword;
    case PAM_USER_UNKNOWN:
    case PAM_ACCT_EXPIRED:
    case PAM_PERM_DENIED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_MAXTRIES: return PamPasswordCheck::Outcome::accountUnusable;
    default: return PamPasswordCheck::Outcome::unavailable;
    }
}

} // namespace

PamPasswordCheck::Outcome PamPasswordCheck::check(const QString& service, const QString& user, const QByteArray& password)
{
    const pam_conv conversation{&converse, const_cast<QByteArray*>(&password)};
    pam_handle_t* handle = nullptr;
    Outcome outcome = Outcome::unavailable;
    if (pam_start(service.toUtf8().constData(), user.toUtf8().constData(), &conversation, &handle) == PAM_SUCCESS) {
        int status = pam_authenticate(handle, PAM_SILENT);
        // The account is checked only after the right password, and its status replaces the first:
        // a correct password on an expired account gives accountUnusable.
        if (status == PAM_SUCCESS)
            status = pam_acct_mgmt(handle, PAM_SILENT);
        outcome = outcomeOf(status);
        pam_end(handle, status);
    }
    return outcome;
}

QString PamPasswordCheck::currentUser()
{
    // getpwuid() returns storage that a later call may overwrite, so the name is copied out at
    // once.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace tessarin
