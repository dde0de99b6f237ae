#pragma once

#include <QStringList>

namespace tessarin::test {

// Names and texts a hostile peer can send: markup, an <img> of /dev/zero behind entities, links,
// entities, bidirectional overrides, line breaks, placeholders.
inline QStringList hostileNames()
{
    return {
        QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt"),
        QStringLiteral("<b>粗体</b> & <i>斜体</i>"),
        QStringLiteral("<a href=\"file:///etc/passwd\">点我</a>"),
        QStringLiteral("&lt;script&gt; &amp; &#x41; &nbsp;"),
        QStringLiteral("<qt>只是文字</qt>"),
        QStringLiteral("<!-- 注释 -->名字"),
        QStringLiteral("第一行\n第二行\n\n  缩进  两个空格"),
        QStringLiteral("\u202Egnp.exe 与 \u2066隔离\u2069"),
        QStringLiteral("%1 %2 <%3>"),
        QStringLiteral("普通的名字"),
    };
}

} // namespace tessarin::test
