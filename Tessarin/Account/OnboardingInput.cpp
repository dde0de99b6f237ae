/*
 * Trims typed sign-up text and decides whether it is complete enough to send.
 */
#include "Tessarin/Account/OnboardingInput.h"

#include "TessarinStorage/ChatStore/UserCharacters.h"

namespace tessarin::OnboardingInput {
namespace {

bool isHorizontalSpace(QChar c)
{
    // Tab is a control character in Unicode, not a space separator, so it is tested by itself.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool canSubmit(const QString& username, const QString& inviteCode)
{
    // Blanks around the name do not count: " a " has length 1 and fails, " ab " has 2 and passes.
    const qsizetype length = UserCharacters::count(trimmed(username));
    return length >= 2 && length <= 32 && !inviteCode.isEmpty();
}

} // namespace tessarin::OnboardingInput
