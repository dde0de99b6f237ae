#include "tests/support/DirectionScope.h"
#include "tests/support/NamesInSentences.h"

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A peer's name inside one of our sentences: whatever direction the name holds, it turns only
// itself around, and our words after it, and the names after it, read as written.
TEST(PeerNamesInSentences, TurnNeitherOurWordsNorTheNextNameAround)
{
    for (const NameWithDirection& n : namesWithDirection()) {
        for (const SentenceWithName& s : sentencesAround(n.name)) {
            SCOPED_TRACE(testing::Message() << s.sentence << " with " << n.what);
            EXPECT_TRUE(readsInOurDirection(s.shown, s.ourWords)) << s.shown.toStdString();
        }
    }
}

} // namespace
