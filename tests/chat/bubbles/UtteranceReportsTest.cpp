#include "Tessarin/Platform/Speech/UtteranceReports.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tessarin;

// Each case is what the page does and what the engine reports, in order: "say" and "stop" (with
// "+" when the engine is speaking at that moment), and the reports "S" (speaking) and "R"
// (ready), "R!" for the one report that ends the utterance being spoken.
TEST(UtteranceReportsTest, OnlyTheEndOfTheUtteranceBeingSpokenFinishesIt)
{
    const struct {
        const char* name;
        const char* steps;
    } cases[] = {
        {"spoken to its end", "say S R!"},
        {"two in a row", "say S R! say S R!"},
        {"cut off: no end", "say S stop+ R"},
        {"the cut-off one's end comes after the next was handed over", "say S stop+ say+ R S R!"},
        {"the cut-off one's end comes first", "say S stop+ R say S R!"},
        {"cut off before its start was reported", "say stop+ say+ S R S R!"},
        {"cut off before the engine started it", "say stop say S R!"},
        {"handed over while one is spoken", "say S say+ R S R!"},
        {"cut off twice over before any report", "say S stop+ say+ stop+ say+ R S R!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UtteranceReports reports;
        int step = 0;
        for (const QString& token : QString::fromLatin1(c.steps).split(QLatin1Char(' '))) {
            SCOPED_TRACE(step++);
            const bool speaking = token.endsWith(QLatin1Char('+'));
            if (token.startsWith(QLatin1String("say")))
                reports.said(speaking);
            else if (token.startsWith(QLatin1String("stop")))
                reports.stopped(speaking);
            else
                EXPECT_EQ(reports.reported(token.startsWith(QLatin1Char('S'))), token.endsWith(QLatin1Char('!')));
        }
    }
}
