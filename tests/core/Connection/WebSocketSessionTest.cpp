/*
 * Checks that the Host value built from a WebSocket URL keeps the brackets of an IPv6 literal, and
 * carries a port only when the URL names one.
 */
#include "TessarinCore/Connection/WebSocketSession.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(WebSocketSessionTest, HostHeaderKeepsTheBracketsOfAnIPv6Literal)
{
    // QUrl::host() drops the brackets, and ::1:8080 would blur address and port.
    const struct {
        const char* url;
        QByteArray host;
    } cases[] = {
        {"ws://[::1]:8080/v1/ws", "[::1]:8080"},
        {"wss://[2001:db8::7]/v1/ws", "[2001:db8::7]"},
        {"ws://127.0.0.1:2053/v1/ws", "127.0.0.1:2053"},
        {"wss://chat.example.org/v1/ws", "chat.example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebSocketSession::hostHeader(QUrl(QString::fromLatin1(c.url))), c.host) << c.url;
}

} // namespace
} // namespace tessarin
