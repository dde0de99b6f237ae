/*
 * Holds the fixed table of emoji offered for picking and the operations on it: exact lookup,
 * translated names, text search, and the reading and writing of symbol lists as JSON. Stored lists
 * carry only symbols; reading one looks each symbol up in the table, so names and keywords come
 * from the current table and not from the stored text. To save a list of items, take its symbols
 * first and then encode them. The table is the only shared state and is constant once built, so
 * the functions can be called in any order.
 */
#include "Tessarin/Design/Emoji/EmojiCatalogue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace tessarin::EmojiCatalogue {

// Built on the first call and kept until the program ends, which is what lets find() return
// pointers into it. Each row has the symbol, a Chinese name and a string of search keywords. The
// names are only marked for the translation tools here, not translated, so the table does not
// depend on the language in use when it was built. The context in each mark must match the one
// displayName() passes, or the translation is not found. Row order is the order in which search()
// over this table gives its results.
const QList<EmojiPickerItem>& catalog()
{
    static const QList<EmojiPickerItem> rows{
        {QStringLiteral(u"🙂"), QT_TRANSLATE_NOOP("EmojiCatalogue", "微笑"), QStringLiteral(u"笑脸 开心 smile")}, // 1
        {QStringLiteral(u"🥺"), QT_TRANSLATE_NOOP("EmojiCatalogue", "可怜"), QStringLiteral(u"委屈 求求")}, // 2
        {QStringLiteral(u"😍"), QT_TRANSLATE_NOOP("EmojiCatalogue", "爱慕"), QStringLiteral(u"色 喜欢 爱心 love")}, // 3
        {QStringLiteral(u"😳"), QT_TRANSLATE_NOOP("EmojiCatalogue", "脸红"), QStringLiteral(u"发呆 惊讶 害羞")}, // 4
        {QStringLiteral(u"😎"), QT_TRANSLATE_NOOP("EmojiCatalogue", "得意"), QStringLiteral(u"酷 墨镜 cool")}, // 5
        {QStringLiteral(u"😭"), QT_TRANSLATE_NOOP("EmojiCatalogue", "大哭"), QStringLiteral(u"流泪 伤心 难过 cry")}, // 6
        {QStringLiteral(u"😌"), QT_TRANSLATE_NOOP("EmojiCatalogue", "满足"), QStringLiteral(u"害羞 放松")}, // 7
        {QStringLiteral(u"🤐"), QT_TRANSLATE_NOOP("EmojiCatalogue", "闭嘴"), QStringLiteral(u"秘密")}, // 8
        {QStringLiteral(u"😴"), QT_TRANSLATE_NOOP("EmojiCatalogue", "睡觉"), QStringLiteral(u"困 晚安 sleep")}, // 9
        {QStringLiteral(u"😣"), QT_TRANSLATE_NOOP("EmojiCatalogue", "难受"), QStringLiteral(u"大哭 悲伤")}, // 10
        {QStringLiteral(u"😰"), QT_TRANSLATE_NOOP("EmojiCatalogue", "紧张"), QStringLiteral(u"冷汗 尴尬")}, // 11
        {QStringLiteral(u"😡"), QT_TRANSLATE_NOOP("EmojiCatalogue", "生气"), QStringLiteral(u"发怒 愤怒 angry")}, // 12
        {QStringLiteral(u"😜"), QT_TRANSLATE_NOOP("EmojiCatalogue", "调皮"), QStringLiteral(u"吐舌头 眨眼")}, // 13
        {QStringLiteral(u"😁"), QT_TRANSLATE_NOOP("EmojiCatalogue", "呲牙"), QStringLiteral(u"笑 开心")}, // 14
        {QStringLiteral(u"😲"), QT_TRANSLATE_NOOP("EmojiCatalogue", "惊讶"), QStringLiteral(u"吃惊 哇")}, // 15
        {QStringLiteral(u"🙁"), QT_TRANSLATE_NOOP("EmojiCatalogue", "难过"), QStringLiteral(u"悲伤 sad")}, // 16
        {QStringLiteral(u"😏"), QT_TRANSLATE_NOOP("EmojiCatalogue", "坏笑"), QStringLiteral(u"得意")}, // 17
        {QStringLiteral(u"😱"), QT_TRANSLATE_NOOP("EmojiCatalogue", "惊恐"), QStringLiteral(u"害怕 尖叫")}, // 18
        {QStringLiteral(u"🥹"), QT_TRANSLATE_NOOP("EmojiCatalogue", "感动"), QStringLiteral(u"泪目 委屈")}, // 19
        {QStringLiteral(u"🤭"), QT_TRANSLATE_NOOP("EmojiCatalogue", "偷笑"), QStringLiteral(u"捂嘴笑 开心")}, // 20
        {QStringLiteral(u"😊"), QT_TRANSLATE_NOOP("EmojiCatalogue", "愉快"), QStringLiteral(u"开心 微笑")}, // 21
        {QStringLiteral(u"🙄"), QT_TRANSLATE_NOOP("EmojiCatalogue", "白眼"), QStringLiteral(u"无语")}, // 22
        {QStringLiteral(u"🤨"), QT_TRANSLATE_NOOP("EmojiCatalogue", "疑惑"), QStringLiteral(u"怀疑 问号")}, // 23
        {QStringLiteral(u"😑"), QT_TRANSLATE_NOOP("EmojiCatalogue", "无语"), QStringLiteral(u"鄙视")}, // 24
        {QStringLiteral(u"😨"), QT_TRANSLATE_NOOP("EmojiCatalogue", "恐惧"), QStringLiteral(u"害怕")}, // 25
        {QStringLiteral(u"😔"), QT_TRANSLATE_NOOP("EmojiCatalogue", "失落"), QStringLiteral(u"难过")}, // 26
        {QStringLiteral(u"🥱"), QT_TRANSLATE_NOOP("EmojiCatalogue", "困了"), QStringLiteral(u"哈欠 睡觉")}, // 27
        {QStringLiteral(u"😤"), QT_TRANSLATE_NOOP("EmojiCatalogue", "哼"), QStringLiteral(u"生气")}, // 28
        {QStringLiteral(u"🤔"), QT_TRANSLATE_NOOP("EmojiCatalogue", "思考"), QStringLiteral(u"疑问 想想 think")}, // 29
        {QStringLiteral(u"🤫"), QT_TRANSLATE_NOOP("EmojiCatalogue", "嘘"), QStringLiteral(u"安静 秘密")}, // 30
        {QStringLiteral(u"\U0001F635\U0000200D\U0001F4AB"), QT_TRANSLATE_NOOP("EmojiCatalogue", "眩晕"), QStringLiteral(u"晕")}, // 31
        {QStringLiteral(u"😵"), QT_TRANSLATE_NOOP("EmojiCatalogue", "震惊"), QStringLiteral(u"晕 倒")}, // 32
        {QStringLiteral(u"💀"), QT_TRANSLATE_NOOP("EmojiCatalogue", "骷髅"), QStringLiteral(u"衰")}, // 33
        {QStringLiteral(u"🤯"), QT_TRANSLATE_NOOP("EmojiCatalogue", "震撼"), QStringLiteral(u"炸裂 爆炸")}, // 34
        {QStringLiteral(u"🫠"), QT_TRANSLATE_NOOP("EmojiCatalogue", "融化"), QStringLiteral(u"捂脸 无奈 热")}, // 35
        {QStringLiteral(u"😬"), QT_TRANSLATE_NOOP("EmojiCatalogue", "尴尬"), QStringLiteral(u"咧嘴")}, // 36
        {QStringLiteral(u"😶"), QT_TRANSLATE_NOOP("EmojiCatalogue", "沉默"), QStringLiteral(u"无话可说")}, // 37
        {QStringLiteral(u"😇"), QT_TRANSLATE_NOOP("EmojiCatalogue", "天使"), QStringLiteral(u"可爱")}, // 38
        {QStringLiteral(u"😀"), QT_TRANSLATE_NOOP("EmojiCatalogue", "笑脸"), QStringLiteral(u"开心 大笑 happy")}, // 39
        {QStringLiteral(u"😚"), QT_TRANSLATE_NOOP("EmojiCatalogue", "亲亲"), QStringLiteral(u"亲吻")}, // 40
        {QStringLiteral(u"🤗"), QT_TRANSLATE_NOOP("EmojiCatalogue", "拥抱"), QStringLiteral(u"抱抱 hug")}, // 41
        {QStringLiteral(u"\U0001F62E\U0000200D\U0001F4A8"), QT_TRANSLATE_NOOP("EmojiCatalogue", "叹气"), QStringLiteral(u"累 呼气")}, // 42
        {QStringLiteral(u"😩"), QT_TRANSLATE_NOOP("EmojiCatalogue", "苦恼"), QStringLiteral(u"疲惫")}, // 43
        {QStringLiteral(u"😄"), QT_TRANSLATE_NOOP("EmojiCatalogue", "开心"), QStringLiteral(u"大笑 happy")}, // 44
        {QStringLiteral(u"😘"), QT_TRANSLATE_NOOP("EmojiCatalogue", "飞吻"), QStringLiteral(u"亲亲 kiss")}, // 45
        {QStringLiteral(u"🥲"), QT_TRANSLATE_NOOP("EmojiCatalogue", "含泪微笑"), QStringLiteral(u"笑哭")}, // 46
        {QStringLiteral(u"😃"), QT_TRANSLATE_NOOP("EmojiCatalogue", "高兴"), QStringLiteral(u"笑脸")}, // 47
        {QStringLiteral(u"😷"), QT_TRANSLATE_NOOP("EmojiCatalogue", "口罩"), QStringLiteral(u"生病 感冒")}, // 48
        {QStringLiteral(u"😯"), QT_TRANSLATE_NOOP("EmojiCatalogue", "吃惊"), QStringLiteral(u"惊讶")}, // 49
        {QStringLiteral(u"😂"), QT_TRANSLATE_NOOP("EmojiCatalogue", "笑哭"), QStringLiteral(u"破涕为笑 开心 lol")}, // 50
        {QStringLiteral(u"🫣"), QT_TRANSLATE_NOOP("EmojiCatalogue", "偷看"), QStringLiteral(u"害羞")}, // 51
        {QStringLiteral(u"😞"), QT_TRANSLATE_NOOP("EmojiCatalogue", "失望"), QStringLiteral(u"难过")}, // 52
        {QStringLiteral(u"😒"), QT_TRANSLATE_NOOP("EmojiCatalogue", "不开心"), QStringLiteral(u"无语")}, // 53
        {QStringLiteral(u"🫢"), QT_TRANSLATE_NOOP("EmojiCatalogue", "捂嘴"), QStringLiteral(u"惊讶")}, // 54
        {QStringLiteral(u"🤦"), QT_TRANSLATE_NOOP("EmojiCatalogue", "捂脸"), QStringLiteral(u"无奈")}, // 55
        {QStringLiteral(u"🤩"), QT_TRANSLATE_NOOP("EmojiCatalogue", "崇拜"), QStringLiteral(u"星星眼 好棒")}, // 56
        {QStringLiteral(u"🥴"), QT_TRANSLATE_NOOP("EmojiCatalogue", "迷糊"), QStringLiteral(u"醉 晕")}, // 57
        {QStringLiteral(u"🥰"), QT_TRANSLATE_NOOP("EmojiCatalogue", "喜爱"), QStringLiteral(u"爱心 幸福 love")}, // 58
        {QStringLiteral(u"🤤"), QT_TRANSLATE_NOOP("EmojiCatalogue", "流口水"), QStringLiteral(u"馋")}, // 59
        {QStringLiteral(u"😋"), QT_TRANSLATE_NOOP("EmojiCatalogue", "美味"), QStringLiteral(u"好吃 馋")}, // 60
        {QStringLiteral(u"🥳"), QT_TRANSLATE_NOOP("EmojiCatalogue", "庆祝"), QStringLiteral(u"派对 party")}, // 61
        {QStringLiteral(u"😅"), QT_TRANSLATE_NOOP("EmojiCatalogue", "汗颜"), QStringLiteral(u"尴尬 流汗")}, // 62
        {QStringLiteral(u"🤪"), QT_TRANSLATE_NOOP("EmojiCatalogue", "搞怪"), QStringLiteral(u"疯狂")}, // 63
        {QStringLiteral(u"😐"), QT_TRANSLATE_NOOP("EmojiCatalogue", "平静"), QStringLiteral(u"无语")}, // 64
        {QStringLiteral(u"🤥"), QT_TRANSLATE_NOOP("EmojiCatalogue", "说谎"), QStringLiteral(u"长鼻子")}, // 65
        {QStringLiteral(u"🐶"), QT_TRANSLATE_NOOP("EmojiCatalogue", "小狗"), QStringLiteral(u"狗头 dog")}, // 66
        {QStringLiteral(u"😺"), QT_TRANSLATE_NOOP("EmojiCatalogue", "猫咪"), QStringLiteral(u"猫 cat")}, // 67
        {QStringLiteral(u"😼"), QT_TRANSLATE_NOOP("EmojiCatalogue", "坏笑猫"), QStringLiteral(u"猫")}, // 68
        {QStringLiteral(u"🙃"), QT_TRANSLATE_NOOP("EmojiCatalogue", "倒脸"), QStringLiteral(u"呵呵")}, // 69
        {QStringLiteral(u"🤓"), QT_TRANSLATE_NOOP("EmojiCatalogue", "书呆子"), QStringLiteral(u"眼镜 学习")}, // 70
        {QStringLiteral(u"👍"), QT_TRANSLATE_NOOP("EmojiCatalogue", "赞"), QStringLiteral(u"强 好棒 点赞 good")}, // 71
        {QStringLiteral(u"👎"), QT_TRANSLATE_NOOP("EmojiCatalogue", "踩"), QStringLiteral(u"弱 差")}, // 72
        {QStringLiteral(u"👌"), QT_TRANSLATE_NOOP("EmojiCatalogue", "好的"), QStringLiteral(u"OK 同意")}, // 73
        {QStringLiteral(u"\U0000270C\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "胜利"), QStringLiteral(u"耶 yeah")}, // 74
        {QStringLiteral(u"🤝"), QT_TRANSLATE_NOOP("EmojiCatalogue", "握手"), QStringLiteral(u"合作")}, // 75
        {QStringLiteral(u"👏"), QT_TRANSLATE_NOOP("EmojiCatalogue", "鼓掌"), QStringLiteral(u"棒 赞")}, // 76
        {QStringLiteral(u"🙏"), QT_TRANSLATE_NOOP("EmojiCatalogue", "谢谢"), QStringLiteral(u"祈祷 拜托 合十 thanks")}, // 77
        {QStringLiteral(u"💪"), QT_TRANSLATE_NOOP("EmojiCatalogue", "加油"), QStringLiteral(u"力量 强壮")}, // 78
        {QStringLiteral(u"👋"), QT_TRANSLATE_NOOP("EmojiCatalogue", "挥手"), QStringLiteral(u"你好 再见 hello bye")}, // 79
        {QStringLiteral(u"🫶"), QT_TRANSLATE_NOOP("EmojiCatalogue", "比心"), QStringLiteral(u"喜欢 爱 love")}, // 80
        {QStringLiteral(u"🤞"), QT_TRANSLATE_NOOP("EmojiCatalogue", "好运"), QStringLiteral(u"祝福")}, // 81
        {QStringLiteral(u"✊"), QT_TRANSLATE_NOOP("EmojiCatalogue", "拳头"), QStringLiteral(u"加油")}, // 82
        {QStringLiteral(u"🤛"), QT_TRANSLATE_NOOP("EmojiCatalogue", "碰拳"), QStringLiteral(u"合作")}, // 83
        {QStringLiteral(u"🤟"), QT_TRANSLATE_NOOP("EmojiCatalogue", "爱你"), QStringLiteral(u"love")}, // 84
        {QStringLiteral(u"🙌"), QT_TRANSLATE_NOOP("EmojiCatalogue", "欢呼"), QStringLiteral(u"万岁")}, // 85
        {QStringLiteral(u"👐"), QT_TRANSLATE_NOOP("EmojiCatalogue", "摊手"), QStringLiteral(u"张开手")}, // 86
        {QStringLiteral(u"🤷"), QT_TRANSLATE_NOOP("EmojiCatalogue", "无奈"), QStringLiteral(u"摊手 不知道")}, // 87
        {QStringLiteral(u"🙇"), QT_TRANSLATE_NOOP("EmojiCatalogue", "鞠躬"), QStringLiteral(u"抱歉 谢谢")}, // 88
        {QStringLiteral(u"💅"), QT_TRANSLATE_NOOP("EmojiCatalogue", "美甲"), QStringLiteral(u"指甲")}, // 89
        {QStringLiteral(u"👀"), QT_TRANSLATE_NOOP("EmojiCatalogue", "眼睛"), QStringLiteral(u"看看 关注")}, // 90
        {QStringLiteral(u"\U00002764\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "爱心"), QStringLiteral(u"红心 love")}, // 91
        {QStringLiteral(u"💔"), QT_TRANSLATE_NOOP("EmojiCatalogue", "心碎"), QStringLiteral(u"伤心")}, // 92
        {QStringLiteral(u"💕"), QT_TRANSLATE_NOOP("EmojiCatalogue", "两颗心"), QStringLiteral(u"喜欢")}, // 93
        {QStringLiteral(u"💖"), QT_TRANSLATE_NOOP("EmojiCatalogue", "闪亮的心"), QStringLiteral(u"爱心")}, // 94
        {QStringLiteral(u"💯"), QT_TRANSLATE_NOOP("EmojiCatalogue", "满分"), QStringLiteral(u"一百分 棒")}, // 95
        {QStringLiteral(u"💢"), QT_TRANSLATE_NOOP("EmojiCatalogue", "怒火"), QStringLiteral(u"生气")}, // 96
        {QStringLiteral(u"💤"), QT_TRANSLATE_NOOP("EmojiCatalogue", "睡眠"), QStringLiteral(u"晚安")}, // 97
        {QStringLiteral(u"✨"), QT_TRANSLATE_NOOP("EmojiCatalogue", "闪耀"), QStringLiteral(u"星星")}, // 98
        {QStringLiteral(u"🔥"), QT_TRANSLATE_NOOP("EmojiCatalogue", "火"), QStringLiteral(u"热 热门")}, // 99
        {QStringLiteral(u"🌹"), QT_TRANSLATE_NOOP("EmojiCatalogue", "玫瑰"), QStringLiteral(u"花 爱情")}, // 100
        {QStringLiteral(u"🥀"), QT_TRANSLATE_NOOP("EmojiCatalogue", "凋谢"), QStringLiteral(u"枯萎 花")}, // 101
        {QStringLiteral(u"🌻"), QT_TRANSLATE_NOOP("EmojiCatalogue", "向日葵"), QStringLiteral(u"花 阳光")}, // 102
        {QStringLiteral(u"🍉"), QT_TRANSLATE_NOOP("EmojiCatalogue", "西瓜"), QStringLiteral(u"吃瓜")}, // 103
        {QStringLiteral(u"\U00002615\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "咖啡"), QStringLiteral(u"早安")}, // 104
        {QStringLiteral(u"🍵"), QT_TRANSLATE_NOOP("EmojiCatalogue", "茶"), QStringLiteral(u"喝茶")}, // 105
        {QStringLiteral(u"🍻"), QT_TRANSLATE_NOOP("EmojiCatalogue", "干杯"), QStringLiteral(u"啤酒 庆祝")}, // 106
        {QStringLiteral(u"🍺"), QT_TRANSLATE_NOOP("EmojiCatalogue", "啤酒"), QStringLiteral(u"酒")}, // 107
        {QStringLiteral(u"🎂"), QT_TRANSLATE_NOOP("EmojiCatalogue", "蛋糕"), QStringLiteral(u"生日")}, // 108
        {QStringLiteral(u"🍚"), QT_TRANSLATE_NOOP("EmojiCatalogue", "米饭"), QStringLiteral(u"吃饭")}, // 109
        {QStringLiteral(u"🍜"), QT_TRANSLATE_NOOP("EmojiCatalogue", "面条"), QStringLiteral(u"吃饭")}, // 110
        {QStringLiteral(u"🎉"), QT_TRANSLATE_NOOP("EmojiCatalogue", "礼花"), QStringLiteral(u"庆祝 恭喜")}, // 111
        {QStringLiteral(u"🎊"), QT_TRANSLATE_NOOP("EmojiCatalogue", "彩带"), QStringLiteral(u"庆祝")}, // 112
        {QStringLiteral(u"🎁"), QT_TRANSLATE_NOOP("EmojiCatalogue", "礼物"), QStringLiteral(u"生日")}, // 113
        {QStringLiteral(u"🎈"), QT_TRANSLATE_NOOP("EmojiCatalogue", "气球"), QStringLiteral(u"庆祝")}, // 114
        {QStringLiteral(u"\U00002600\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "太阳"), QStringLiteral(u"早安 天气")}, // 115
        {QStringLiteral(u"🌙"), QT_TRANSLATE_NOOP("EmojiCatalogue", "月亮"), QStringLiteral(u"晚安")}, // 116
        {QStringLiteral(u"\U0001F327\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "下雨"), QStringLiteral(u"天气 雨")}, // 117
        {QStringLiteral(u"🌈"), QT_TRANSLATE_NOOP("EmojiCatalogue", "彩虹"), QStringLiteral(u"天气")}, // 118
        {QStringLiteral(u"\U000026A1\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "闪电"), QStringLiteral(u"电")}, // 119
        {QStringLiteral(u"\U00002744\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "雪花"), QStringLiteral(u"冷 冬天")}, // 120
        {QStringLiteral(u"✅"), QT_TRANSLATE_NOOP("EmojiCatalogue", "完成"), QStringLiteral(u"勾 对 是 yes")}, // 121
        {QStringLiteral(u"❌"), QT_TRANSLATE_NOOP("EmojiCatalogue", "错误"), QStringLiteral(u"叉 不 no")}, // 122
        {QStringLiteral(u"❓"), QT_TRANSLATE_NOOP("EmojiCatalogue", "问号"), QStringLiteral(u"疑问")}, // 123
        {QStringLiteral(u"\U00002757\U0000FE0F"), QT_TRANSLATE_NOOP("EmojiCatalogue", "感叹号"), QStringLiteral(u"注意")}, // 124
        {QStringLiteral(u"💡"), QT_TRANSLATE_NOOP("EmojiCatalogue", "灵感"), QStringLiteral(u"灯泡 主意")}, // 125
        {QStringLiteral(u"📌"), QT_TRANSLATE_NOOP("EmojiCatalogue", "图钉"), QStringLiteral(u"重要 标记")}, // 126
        {QStringLiteral(u"📅"), QT_TRANSLATE_NOOP("EmojiCatalogue", "日历"), QStringLiteral(u"日期 时间")}, // 127
        {QStringLiteral(u"⏰"), QT_TRANSLATE_NOOP("EmojiCatalogue", "闹钟"), QStringLiteral(u"时间")}, // 128
        {QStringLiteral(u"🚀"), QT_TRANSLATE_NOOP("EmojiCatalogue", "火箭"), QStringLiteral(u"起飞")}, // 129
        {QStringLiteral(u"🏆"), QT_TRANSLATE_NOOP("EmojiCatalogue", "奖杯"), QStringLiteral(u"冠军 胜利")}, // 130
    };
    return rows;
}

// The match is exact, code unit by code unit. Some rows end in the variation selector U+FE0F, so
// U+2764 followed by it finds the heart while U+2764 alone gives null. In the same way the row
// joining U+1F635 and U+1F4AB is distinct from the one for U+1F635 alone. An empty symbol gives
// null, as no row has one.
const EmojiPickerItem* find(const QString& symbol)
{
    // A plain walk over the table; the pointer returned refers to the static row and not to a
    // copy, so the caller must not delete it.
    for (const EmojiPickerItem& item : catalog())
        if (item.symbol == symbol)
            return &item;
    return nullptr;
}

// Looks the translation up at each call, so a change of language shows without rebuilding the
// table. Where no translation is installed, Qt returns the source text, here the Chinese name. The
// name is turned into UTF-8 because the lookup takes a C string; the temporary bytes live until
// the call has returned.
QString displayName(const EmojiPickerItem& item)
{
    return QCoreApplication::translate("EmojiCatalogue", item.name.toUtf8().constData());
}

// Turns a stored JSON array of symbols back into table rows, in stored order. For an array holding
// 🔥, "x", 🔥 and 👍 the result is 🔥 and 👍: the unknown "x" is left out and the repeat is dropped.
// The items are copies, so a caller may change its list without touching the table.
QList<EmojiPickerItem> decodeEmojiList(const QString& stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    // Text that does not parse gives a null document, which is no array either, so an empty or
    // damaged value ends here with an empty list. A caller can't tell that from a stored empty
    // array.
    if (!document.isArray())
        return {};
    const QJsonArray array = document.array();
    // All elements are checked before one is used: a single number or null among them rejects the
    // whole list, whereas an unknown string only loses its own place.
    for (const QJsonValue& value : array)
        if (!value.isString())
            return {};
    QList<EmojiPickerItem> result;
    QSet<QString> seen;
    for (const QJsonValue& value : array) {
        const QString symbol = value.toString();
        if (seen.contains(symbol))
            continue;
        // Recorded before the lookup, so a repeated unknown symbol is not searched for again. The
        // first occurrence fixes an emoji's place in the result.
        seen.insert(symbol);
        if (const EmojiPickerItem* item = find(symbol))
            result.append(*item);
    }
    return result;
}

// Writes the symbols as they come, with repeats and ones the table does not know;
// decodeEmojiList() drops those when reading. The compact form puts no line breaks or padding
// between elements, and an empty list becomes "[]", which reads back as an empty list.
QString encodeEmojiList(const QStringList& symbols)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(symbols)).toJson(QJsonDocument::Compact));
}

// Bridges the item lists that decodeEmojiList() and search() return to the string list
// encodeEmojiList() takes. Order and repeats are kept.
QStringList symbols(const QList<EmojiPickerItem>& items)
{
    QStringList result;
    for (const EmojiPickerItem& item : items)
        result.append(item.symbol);
    return result;
}

// Filters the given list, which may be the whole table or a shorter one such as a decoded list,
// and keeps its order. Searching the table for "笑哭" gives row 46, which has it among its keywords,
// before row 50, which has it as its name: a match on the name is not ranked higher.
QList<EmojiPickerItem> search(const QList<EmojiPickerItem>& base, const QString& query)
{
    const QString needle = query.trimmed();
    // A query of nothing but spaces counts as no filter and returns the whole list, not an empty
    // one.
    if (needle.isEmpty())
        return base;
    QList<EmojiPickerItem> result;
    // The query is one piece of text and is not split into words: "喜欢 爱" matches keywords holding
    // exactly that run, while "love 喜欢" does not match row 3, where the two stand in the other
    // order. Symbols are matched by containment too, so 😵 also finds the joined emoji that begins
    // with it. The Chinese name is tried beside the translated one, so Chinese queries work in any
    // language, and the translation is looked up only when symbol and Chinese name have both
    // failed. Keywords are not translated.
    for (const EmojiPickerItem& item : base)
        if (item.symbol.contains(needle) || item.name.contains(needle, Qt::CaseInsensitive) ||
            displayName(item).contains(needle, Qt::CaseInsensitive) || item.keywords.contains(needle, Qt::CaseInsensitive))
            result.append(item);
    return result;
}

} // namespace tessarin::EmojiCatalogue
