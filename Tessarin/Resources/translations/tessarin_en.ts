<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AppModel</name>
    <message>
        <source>下载失败：%1</source>
        <translation>Download failed: %1</translation>
    </message>
    <message>
        <source>图片列表暂不可用，请重试</source>
        <translation>The image list is unavailable. Try again</translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
    </message>
    <message>
        <source>打开文件失败：</source>
        <translation>Couldn&apos;t open the file: </translation>
    </message>
    <message>
        <source>清空聊天记录失败：</source>
        <translation>Couldn&apos;t clear the chat history: </translation>
    </message>
    <message>
        <source>发送「%1」失败：%2</source>
        <translation>Couldn&apos;t send “%1”: %2</translation>
    </message>
    <message>
        <source>图片组发送失败：</source>
        <translation>Couldn&apos;t send the images: </translation>
    </message>
    <message>
        <source>实例名称“%1”不能包含“/”或“..”。</source>
        <translation>The instance name “%1” can&apos;t contain “/” or “..”.</translation>
    </message>
    <message>
        <source>无法打开自己的聊天：</source>
        <translation>Couldn&apos;t open your own chat: </translation>
    </message>
    <message>
        <source>请输入对方的 32 位用户 ID（可让对方点击左上角头像复制）</source>
        <translation>Enter their 32-character user ID (they can copy it by clicking their avatar at the top left)</translation>
    </message>
    <message>
        <source>不能添加自己为朋友</source>
        <translation>You can&apos;t add yourself as a friend</translation>
    </message>
    <message>
        <source>无法建立会话：</source>
        <translation>Couldn&apos;t start the chat: </translation>
    </message>
    <message>
        <source>会话</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
    <message>
        <source>无法定位聊天记录：</source>
        <translation>Couldn&apos;t find the message: </translation>
    </message>
    <message>
        <source>⚠️ %1 的安全码已变更。在确认之前请勿发送敏感内容。</source>
        <translation>⚠️ %1&apos;s safety number has changed. Don&apos;t send anything sensitive until you&apos;ve verified it.</translation>
    </message>
    <message>
        <source>请求未完成，请稍后重试。</source>
        <translation>The request didn&apos;t finish. Try again later.</translation>
    </message>
    <message>
        <source>朋友圈收藏</source>
        <translation>Moments Favorite</translation>
    </message>
    <message>
        <source>我的笔记</source>
        <translation>My Note</translation>
    </message>
    <message>
        <source>文件已过期</source>
        <translation>The file has expired</translation>
    </message>
    <message>
        <source>删除收藏失败：</source>
        <translation>Couldn&apos;t delete the favorite: </translation>
    </message>
    <message>
        <source>收藏已删除，文件清理失败</source>
        <translation>Favorite deleted, but its files couldn&apos;t be cleaned up</translation>
    </message>
    <message>
        <source>语音发送失败：</source>
        <translation>Couldn&apos;t send the voice message: </translation>
    </message>
    <message>
        <source>收藏失败：</source>
        <translation>Couldn&apos;t add to favorites: </translation>
    </message>
    <message>
        <source>收藏空间已满（500 MB），这条收藏只保存在本机</source>
        <translation>Favorites storage is full (500 MB); this favorite is saved only on this device</translation>
    </message>
    <message>
        <source>已收藏</source>
        <translation>Added to Favorites</translation>
    </message>
    <message>
        <source>⚠️ 群「%1」的成员记录校验不通过：%2。在恢复之前请勿发送敏感内容。</source>
        <translation>⚠️ The member records of group “%1” failed verification: %2. Don&apos;t send anything sensitive until this is fixed.</translation>
    </message>
    <message>
        <source>未知原因</source>
        <translation>unknown reason</translation>
    </message>
    <message>
        <source>建群失败：</source>
        <translation>Couldn&apos;t create the group: </translation>
    </message>
    <message>
        <source>清除本机记录失败：</source>
        <translation>Couldn&apos;t clear local history: </translation>
    </message>
    <message>
        <source>媒体列表暂不可用，已尝试打开当前附件</source>
        <translation>The media list is unavailable; opened the current attachment instead</translation>
    </message>
    <message>
        <source>删除失败：</source>
        <translation>Couldn&apos;t delete: </translation>
    </message>
    <message>
        <source>头像保存失败：</source>
        <translation>Couldn&apos;t save the avatar: </translation>
    </message>
    <message>
        <source>封面保存失败：</source>
        <translation>Couldn&apos;t save the cover: </translation>
    </message>
    <message>
        <source>消息未能保存，请重试。</source>
        <translation>The message couldn&apos;t be saved. Try again.</translation>
    </message>
    <message>
        <source>你已不在此群聊中，无法发送消息。</source>
        <translation>You are no longer in this group and can&apos;t send messages.</translation>
    </message>
    <message>
        <source>撤回失败：</source>
        <translation>Couldn&apos;t recall: </translation>
    </message>
    <message>
        <source>置顶同步失败：</source>
        <translation>Couldn&apos;t sync the pin: </translation>
    </message>
    <message>
        <source>连不上服务器，无法安全退出，请联网后重试</source>
        <translation>Can&apos;t reach the server, so you can&apos;t sign out safely. Connect and try again</translation>
    </message>
    <message>
        <source>未解锁：</source>
        <translation>Not unlocked: </translation>
    </message>
    <message>
        <source>解锁 Tessarin 并查看聊天记录。</source>
        <translation>Unlock Tessarin to see your chats.</translation>
    </message>
    <message>
        <source>连不上服务器，请联网后重试</source>
        <translation>Can&apos;t reach the server. Connect and try again</translation>
    </message>
    <message>
        <source>操作未完成，请重试。</source>
        <translation>That didn&apos;t work. Try again.</translation>
    </message>
    <message>
        <source>本机没有可用的系统登录密码验证。</source>
        <translation>System login password check isn&apos;t available on this device.</translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>这个二维码已经用过，请在新设备上重新生成</source>
        <translation>This QR code has already been used. Create a new one on the new device</translation>
    </message>
    <message>
        <source>新设备版本过旧，请先升级再链接</source>
        <translation>The new device&apos;s version is too old. Update it, then link again</translation>
    </message>
    <message>
        <source>二维码无法识别：</source>
        <translation>Couldn&apos;t read the QR code: </translation>
    </message>
    <message>
        <source>退出登录失败：</source>
        <translation>Couldn&apos;t sign out: </translation>
    </message>
    <message>
        <source>新设备 %1</source>
        <translation>New device %1</translation>
    </message>
    <message>
        <source>正在准备…</source>
        <translation>Preparing…</translation>
    </message>
    <message>
        <source>正在导入…</source>
        <translation>Importing…</translation>
    </message>
    <message>
        <source>收藏正文不能为空</source>
        <translation>The favorite&apos;s text can&apos;t be empty</translation>
    </message>
    <message>
        <source>此类收藏不支持文本操作</source>
        <translation>This kind of favorite has no text actions</translation>
    </message>
    <message>
        <source>所选聊天已不存在</source>
        <translation>The selected chat no longer exists</translation>
    </message>
    <message>
        <source>这条朋友圈暂不可用</source>
        <translation>This moment is unavailable</translation>
    </message>
    <message>
        <source>这项媒体暂不可用，请重试</source>
        <translation>This media is unavailable. Try again</translation>
    </message>
    <message>
        <source>图片尚未准备好，请重试</source>
        <translation>The image isn&apos;t ready yet. Try again</translation>
    </message>
    <message>
        <source>当前网络不可用，请检查网络设置。</source>
        <translation>The network is unavailable. Check your network settings.</translation>
    </message>
    <message>
        <source>服务响应异常，请稍后重试。</source>
        <translation>The service responded unexpectedly. Try again later.</translation>
    </message>
    <message>
        <source>会话已失效，请重新登录</source>
        <translation>Your session has expired. Log in again</translation>
    </message>
    <message>
        <source>联系人安全码已变更，请核对后再发送。</source>
        <translation>The contact&apos;s safety number has changed. Verify it before sending.</translation>
    </message>
    <message>
        <source>群成员信息校验失败，请稍后重试。</source>
        <translation>Group member verification failed. Try again later.</translation>
    </message>
    <message>
        <source>无法读取钥匙串中的账号密钥。账号与聊天记录仍在本机，请点「重试」，并在系统弹窗中输入系统登录密码后选择「始终允许」。</source>
        <translation>Couldn&apos;t read the account keys from the keychain. Your account and chat history are still on this device: click “Retry”, enter your system login password in the system prompt, then choose “Always Allow”.</translation>
    </message>
    <message>
        <source>这是账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。</source>
        <translation>This is the account&apos;s last device. Signing out deletes the account permanently and the chat identity can&apos;t be recovered.</translation>
    </message>
    <message>
        <source>两段链接数据不一致，可能有人在中间冒充，请重新链接</source>
        <translation>The two parts of the link don&apos;t match; someone may be impersonating a device. Link again</translation>
    </message>
    <message>
        <source>收藏失败，副本清理未完成</source>
        <translation>Couldn&apos;t add to favorites, and the copy wasn&apos;t cleaned up</translation>
    </message>
    <message numerus="yes">
        <source>%n 张图片</source>
        <translation>
            <numerusform>%n image</numerusform>
            <numerusform>%n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>服务器为 %1 返回了 %n 台证书无效的设备，已拒绝。</source>
        <translation>
            <numerusform>The server returned %n device with an invalid certificate for %1; it was rejected.</numerusform>
            <numerusform>The server returned %n devices with invalid certificates for %1; they were rejected.</numerusform>
        </translation>
    </message>
    <message>
        <source>会话列表读取失败</source>
        <translation>Couldn&apos;t load the chat list</translation>
    </message>
    <message>
        <source>消息读取失败</source>
        <translation>Couldn&apos;t load the messages</translation>
    </message>
    <message>
        <source>无法打开媒体，请重试</source>
        <translation>Couldn&apos;t open the media. Try again</translation>
    </message>
    <message>
        <source>媒体暂不可用，请稍后重试</source>
        <translation>The media is unavailable. Try again later</translation>
    </message>
    <message>
        <source>纪元轮换失败：</source>
        <translation>Couldn&apos;t renew the Moments key: </translation>
    </message>
    <message>
        <source>部分动态的互动暂不可用，正文仍已加载</source>
        <translation>Likes and comments of some posts are unavailable; the posts themselves were loaded</translation>
    </message>
    <message>
        <source>部分动态的互动暂不可用，正文仍已刷新</source>
        <translation>Likes and comments of some posts are unavailable; the posts themselves were refreshed</translation>
    </message>
    <message>
        <source>更多动态加载失败，请稍后重试</source>
        <translation>Couldn&apos;t load more posts. Try again later</translation>
    </message>
    <message>
        <source>朋友圈刷新失败，请稍后重试</source>
        <translation>Couldn&apos;t refresh Moments. Try again later</translation>
    </message>
    <message>
        <source>评论删除失败，请稍后重试</source>
        <translation>Couldn&apos;t delete the comment. Try again later</translation>
    </message>
    <message>
        <source>无法识别这条动态，请刷新后重试</source>
        <translation>Couldn&apos;t recognize this post. Refresh and try again</translation>
    </message>
    <message>
        <source>动态删除失败，请稍后重试</source>
        <translation>Couldn&apos;t delete the post. Try again later</translation>
    </message>
    <message>
        <source>原评论已删除或未加载</source>
        <translation>The original comment was deleted or hasn&apos;t loaded</translation>
    </message>
    <message>
        <source>部分媒体加载失败，点按可重试</source>
        <translation>Some media couldn&apos;t be loaded. Click to retry</translation>
    </message>
    <message>
        <source>图片加载失败，请稍后重试</source>
        <translation>Couldn&apos;t load the images. Try again later</translation>
    </message>
    <message>
        <source>请选择最多 9 张图片或 1 个视频</source>
        <translation>Choose up to 9 images or 1 video</translation>
    </message>
    <message>
        <source>发表失败，请稍后重试</source>
        <translation>Couldn&apos;t post. Try again later</translation>
    </message>
    <message>
        <source>文件超过 200 MB，无法发送</source>
        <translation>The file is larger than 200 MB and can&apos;t be sent</translation>
    </message>
    <message>
        <source>不能发送空文件</source>
        <translation>An empty file can&apos;t be sent</translation>
    </message>
    <message>
        <source>找不到这个文件，它可能已被移动或删除</source>
        <translation>The file can&apos;t be found; it may have been moved or deleted</translation>
    </message>
    <message>
        <source>无法为这个文件建立只读副本。</source>
        <translation>A read-only copy of this file could not be made.</translation>
    </message>
    <message>
        <source>无法打开这个文件。</source>
        <translation>This file could not be opened.</translation>
    </message>
    <message>
        <source>已退出，但这些本机数据未能清除：%1</source>
        <translation>Signed out, but this local data could not be cleared: %1</translation>
    </message>
    <message>
        <source>这个文件可能会运行程序，没有直接打开。</source>
        <translation>This file may run a program, so it was not opened.</translation>
    </message>
    <message>
        <source>服务器称本机已不在这个账号中，这无法核实。退出会永久删除本机的账号密钥；如果本机其实是这个账号唯一的设备，这个账号将再也无法登入。</source>
        <translation>The server says this device is no longer on the account, which cannot be verified. Signing out deletes this device&apos;s account keys for good; if this is in fact the account&apos;s only device, the account can never be signed in to again.</translation>
    </message>
    <message>
        <source>请确认解锁时要用的系统登录密码。</source>
        <translation>Confirm the system login password that will unlock Tessarin.</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>%1。只有能用系统登录密码解锁时才会锁定。</source>
        <translation>%1. Tessarin locks only where the system login password can unlock it.</translation>
    </message>
    <message>
        <source>未锁定：%1</source>
        <translation>Not locked: %1</translation>
    </message>
    <message>
        <source>未锁定：还没有在本机用系统登录密码解锁过。只有能用系统登录密码解锁时才会锁定。</source>
        <translation>Not locked: the system login password has not unlocked Tessarin on this computer yet. Tessarin locks only where the system login password can unlock it.</translation>
    </message>
    <message>
        <source>对方的账号已不存在，消息无法送达。</source>
        <translation>This account no longer exists; the message cannot be delivered.</translation>
    </message>
</context>
<context>
    <name>AttachmentReveal</name>
    <message>
        <source>在文件管理器中显示失败：没有可用的文件管理器</source>
        <translation>Couldn&apos;t show the file in the file manager: none is available</translation>
    </message>
</context>
<context>
    <name>AttachmentSaveAs</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
</context>
<context>
    <name>AttachmentService</name>
    <message>
        <source>服务端已过期（附件保留 60 天）</source>
        <translation>Expired on the server (attachments are kept for 60 days)</translation>
    </message>
</context>
<context>
    <name>CaptureSnapshotService</name>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>请在系统设置的“隐私与安全性 › 屏幕录制”中允许 Tessarin，再完全退出并重新打开 Tessarin。若开关已经是打开的，也需要重新打开一次应用才会生效。</source>
        <translation>Allow Tessarin in the system settings under “Privacy &amp; Security › Screen Recording”, then quit Tessarin completely and open it again. If the switch is already on, the app still needs to be opened again for it to take effect.</translation>
    </message>
    <message>
        <source>没有可用于截图的显示器。</source>
        <translation>No display is available for a screenshot.</translation>
    </message>
    <message>
        <source>无法读取显示器画面，请重新截图。</source>
        <translation>Couldn&apos;t read the display&apos;s picture. Please take the screenshot again.</translation>
    </message>
    <message>
        <source>显示器设置已发生变化，请重新截图。</source>
        <translation>The display settings have changed. Please take the screenshot again.</translation>
    </message>
    <message>
        <source>截图区域不在显示器范围内，或尺寸无效。</source>
        <translation>The screenshot area is outside the displays or has an invalid size.</translation>
    </message>
    <message>
        <source>截图区域过大，请缩小后重试。</source>
        <translation>The screenshot area is too large. Make it smaller and try again.</translation>
    </message>
    <message>
        <source>当前桌面无法在截图中略去本应用的窗口，请把它移出截图区域后重试。</source>
        <translation>This desktop can&apos;t leave the app&apos;s own window out of a screenshot. Move it out of the screenshot area and try again.</translation>
    </message>
    <message>
        <source>未能生成截图，请重试。</source>
        <translation>Couldn&apos;t make the screenshot. Please try again.</translation>
    </message>
</context>
<context>
    <name>ChatAttachmentPreview</name>
    <message>
        <source>文件操作失败：</source>
        <translation>File operation failed: </translation>
    </message>
</context>
<context>
    <name>ChatView</name>
    <message>
        <source>⚠️ 群成员记录校验不通过</source>
        <translation>⚠️ Group member records failed verification</translation>
    </message>
    <message>
        <source>安全码已变更</source>
        <translation>Safety Number Changed</translation>
    </message>
    <message>
        <source>已验证</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>未验证安全码</source>
        <translation>Safety Number Not Verified</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>[图片]</source>
        <translation>[Image]</translation>
    </message>
    <message>
        <source>[语音]</source>
        <translation>[Voice]</translation>
    </message>
    <message>
        <source>[语音通话]</source>
        <translation>[Voice Call]</translation>
    </message>
    <message>
        <source>[文件] %1</source>
        <translation>[File] %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ContactsView</name>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
</context>
<context>
    <name>DesignTokens</name>
    <message>
        <source>昨天</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>刚刚</source>
        <translation>Just now</translation>
    </message>
    <message>
        <source>%1 分钟前</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <source>%1 小时前</source>
        <translation>%1 h ago</translation>
    </message>
</context>
<context>
    <name>EmojiCatalogue</name>
    <message>
        <source>微笑</source>
        <translation>Smile</translation>
    </message>
    <message>
        <source>可怜</source>
        <translation>Pleading</translation>
    </message>
    <message>
        <source>爱慕</source>
        <translation>Heart Eyes</translation>
    </message>
    <message>
        <source>脸红</source>
        <translation>Flushed</translation>
    </message>
    <message>
        <source>得意</source>
        <translation>Cool</translation>
    </message>
    <message>
        <source>大哭</source>
        <translation>Sobbing</translation>
    </message>
    <message>
        <source>满足</source>
        <translation>Relieved</translation>
    </message>
    <message>
        <source>闭嘴</source>
        <translation>Zipped</translation>
    </message>
    <message>
        <source>睡觉</source>
        <translation>Sleeping</translation>
    </message>
    <message>
        <source>难受</source>
        <translation>Persevering</translation>
    </message>
    <message>
        <source>紧张</source>
        <translation>Anxious</translation>
    </message>
    <message>
        <source>生气</source>
        <translation>Angry</translation>
    </message>
    <message>
        <source>调皮</source>
        <translation>Wink Tongue</translation>
    </message>
    <message>
        <source>呲牙</source>
        <translation>Grin</translation>
    </message>
    <message>
        <source>惊讶</source>
        <translation>Astonished</translation>
    </message>
    <message>
        <source>难过</source>
        <translation>Sad</translation>
    </message>
    <message>
        <source>坏笑</source>
        <translation>Smirk</translation>
    </message>
    <message>
        <source>惊恐</source>
        <translation>Scream</translation>
    </message>
    <message>
        <source>感动</source>
        <translation>Touched</translation>
    </message>
    <message>
        <source>偷笑</source>
        <translation>Giggle</translation>
    </message>
    <message>
        <source>愉快</source>
        <translation>Blush</translation>
    </message>
    <message>
        <source>白眼</source>
        <translation>Eye Roll</translation>
    </message>
    <message>
        <source>疑惑</source>
        <translation>Skeptical</translation>
    </message>
    <message>
        <source>无语</source>
        <translation>Speechless</translation>
    </message>
    <message>
        <source>恐惧</source>
        <translation>Fearful</translation>
    </message>
    <message>
        <source>失落</source>
        <translation>Pensive</translation>
    </message>
    <message>
        <source>困了</source>
        <translation>Yawn</translation>
    </message>
    <message>
        <source>哼</source>
        <translation>Huff</translation>
    </message>
    <message>
        <source>思考</source>
        <translation>Thinking</translation>
    </message>
    <message>
        <source>嘘</source>
        <translation>Shush</translation>
    </message>
    <message>
        <source>眩晕</source>
        <translation>Dizzy</translation>
    </message>
    <message>
        <source>震惊</source>
        <translation>Shocked</translation>
    </message>
    <message>
        <source>骷髅</source>
        <translation>Skull</translation>
    </message>
    <message>
        <source>震撼</source>
        <translation>Mind Blown</translation>
    </message>
    <message>
        <source>融化</source>
        <translation>Melting</translation>
    </message>
    <message>
        <source>尴尬</source>
        <translation>Grimace</translation>
    </message>
    <message>
        <source>沉默</source>
        <translation>Silent</translation>
    </message>
    <message>
        <source>天使</source>
        <translation>Angel</translation>
    </message>
    <message>
        <source>笑脸</source>
        <translation>Grinning</translation>
    </message>
    <message>
        <source>亲亲</source>
        <translation>Kissing</translation>
    </message>
    <message>
        <source>拥抱</source>
        <translation>Hug</translation>
    </message>
    <message>
        <source>叹气</source>
        <translation>Sigh</translation>
    </message>
    <message>
        <source>苦恼</source>
        <translation>Weary</translation>
    </message>
    <message>
        <source>开心</source>
        <translation>Happy</translation>
    </message>
    <message>
        <source>飞吻</source>
        <translation>Blow a Kiss</translation>
    </message>
    <message>
        <source>含泪微笑</source>
        <translation>Smile with Tear</translation>
    </message>
    <message>
        <source>高兴</source>
        <translation>Glad</translation>
    </message>
    <message>
        <source>口罩</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>吃惊</source>
        <translation>Surprised</translation>
    </message>
    <message>
        <source>笑哭</source>
        <translation>Tears of Joy</translation>
    </message>
    <message>
        <source>偷看</source>
        <translation>Peek</translation>
    </message>
    <message>
        <source>失望</source>
        <translation>Disappointed</translation>
    </message>
    <message>
        <source>不开心</source>
        <translation>Unamused</translation>
    </message>
    <message>
        <source>捂嘴</source>
        <translation>Gasp</translation>
    </message>
    <message>
        <source>捂脸</source>
        <translation>Facepalm</translation>
    </message>
    <message>
        <source>崇拜</source>
        <translation>Star-Struck</translation>
    </message>
    <message>
        <source>迷糊</source>
        <translation>Woozy</translation>
    </message>
    <message>
        <source>喜爱</source>
        <translation>Love</translation>
    </message>
    <message>
        <source>流口水</source>
        <translation>Drooling</translation>
    </message>
    <message>
        <source>美味</source>
        <translation>Yummy</translation>
    </message>
    <message>
        <source>庆祝</source>
        <translation>Party</translation>
    </message>
    <message>
        <source>汗颜</source>
        <translation>Sweat Smile</translation>
    </message>
    <message>
        <source>搞怪</source>
        <translation>Zany</translation>
    </message>
    <message>
        <source>平静</source>
        <translation>Neutral</translation>
    </message>
    <message>
        <source>说谎</source>
        <translation>Lying</translation>
    </message>
    <message>
        <source>小狗</source>
        <translation>Puppy</translation>
    </message>
    <message>
        <source>猫咪</source>
        <translation>Cat</translation>
    </message>
    <message>
        <source>坏笑猫</source>
        <translation>Smirking Cat</translation>
    </message>
    <message>
        <source>倒脸</source>
        <translation>Upside Down</translation>
    </message>
    <message>
        <source>书呆子</source>
        <translation>Nerd</translation>
    </message>
    <message>
        <source>赞</source>
        <translation>Thumbs Up</translation>
    </message>
    <message>
        <source>踩</source>
        <translation>Thumbs Down</translation>
    </message>
    <message>
        <source>好的</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>胜利</source>
        <translation>Victory</translation>
    </message>
    <message>
        <source>握手</source>
        <translation>Handshake</translation>
    </message>
    <message>
        <source>鼓掌</source>
        <translation>Clap</translation>
    </message>
    <message>
        <source>谢谢</source>
        <translation>Thanks</translation>
    </message>
    <message>
        <source>加油</source>
        <translation>Strong</translation>
    </message>
    <message>
        <source>挥手</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>比心</source>
        <translation>Heart Hands</translation>
    </message>
    <message>
        <source>好运</source>
        <translation>Fingers Crossed</translation>
    </message>
    <message>
        <source>拳头</source>
        <translation>Fist</translation>
    </message>
    <message>
        <source>碰拳</source>
        <translation>Fist Bump</translation>
    </message>
    <message>
        <source>爱你</source>
        <translation>Love You</translation>
    </message>
    <message>
        <source>欢呼</source>
        <translation>Hooray</translation>
    </message>
    <message>
        <source>摊手</source>
        <translation>Open Hands</translation>
    </message>
    <message>
        <source>无奈</source>
        <translation>Shrug</translation>
    </message>
    <message>
        <source>鞠躬</source>
        <translation>Bow</translation>
    </message>
    <message>
        <source>美甲</source>
        <translation>Nail Polish</translation>
    </message>
    <message>
        <source>眼睛</source>
        <translation>Eyes</translation>
    </message>
    <message>
        <source>爱心</source>
        <translation>Heart</translation>
    </message>
    <message>
        <source>心碎</source>
        <translation>Broken Heart</translation>
    </message>
    <message>
        <source>两颗心</source>
        <translation>Two Hearts</translation>
    </message>
    <message>
        <source>闪亮的心</source>
        <translation>Sparkling Heart</translation>
    </message>
    <message>
        <source>满分</source>
        <translation>Hundred</translation>
    </message>
    <message>
        <source>怒火</source>
        <translation>Anger</translation>
    </message>
    <message>
        <source>睡眠</source>
        <translation>Zzz</translation>
    </message>
    <message>
        <source>闪耀</source>
        <translation>Sparkles</translation>
    </message>
    <message>
        <source>火</source>
        <translation>Fire</translation>
    </message>
    <message>
        <source>玫瑰</source>
        <translation>Rose</translation>
    </message>
    <message>
        <source>凋谢</source>
        <translation>Wilted</translation>
    </message>
    <message>
        <source>向日葵</source>
        <translation>Sunflower</translation>
    </message>
    <message>
        <source>西瓜</source>
        <translation>Watermelon</translation>
    </message>
    <message>
        <source>咖啡</source>
        <translation>Coffee</translation>
    </message>
    <message>
        <source>茶</source>
        <translation>Tea</translation>
    </message>
    <message>
        <source>干杯</source>
        <translation>Cheers</translation>
    </message>
    <message>
        <source>啤酒</source>
        <translation>Beer</translation>
    </message>
    <message>
        <source>蛋糕</source>
        <translation>Cake</translation>
    </message>
    <message>
        <source>米饭</source>
        <translation>Rice</translation>
    </message>
    <message>
        <source>面条</source>
        <translation>Noodles</translation>
    </message>
    <message>
        <source>礼花</source>
        <translation>Confetti</translation>
    </message>
    <message>
        <source>彩带</source>
        <translation>Streamers</translation>
    </message>
    <message>
        <source>礼物</source>
        <translation>Gift</translation>
    </message>
    <message>
        <source>气球</source>
        <translation>Balloon</translation>
    </message>
    <message>
        <source>太阳</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>月亮</source>
        <translation>Moon</translation>
    </message>
    <message>
        <source>下雨</source>
        <translation>Rain</translation>
    </message>
    <message>
        <source>彩虹</source>
        <translation>Rainbow</translation>
    </message>
    <message>
        <source>闪电</source>
        <translation>Lightning</translation>
    </message>
    <message>
        <source>雪花</source>
        <translation>Snowflake</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Wrong</translation>
    </message>
    <message>
        <source>问号</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>感叹号</source>
        <translation>Exclamation</translation>
    </message>
    <message>
        <source>灵感</source>
        <translation>Idea</translation>
    </message>
    <message>
        <source>图钉</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>日历</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>闹钟</source>
        <translation>Alarm Clock</translation>
    </message>
    <message>
        <source>火箭</source>
        <translation>Rocket</translation>
    </message>
    <message>
        <source>奖杯</source>
        <translation>Trophy</translation>
    </message>
</context>
<context>
    <name>FileApplications</name>
    <message>
        <source>无法用这个应用打开文件。</source>
        <translation>The file could not be opened with this app.</translation>
    </message>
</context>
<context>
    <name>FileMessageCard</name>
    <message>
        <source>%1 未下载</source>
        <translation>%1 · Not downloaded</translation>
    </message>
    <message>
        <source>%1 下载中…</source>
        <translation>%1 · Downloading…</translation>
    </message>
    <message>
        <source>%1 下载失败，点击重试</source>
        <translation>%1 · Download failed. Click to retry</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Expired</translation>
    </message>
    <message>
        <source>未命名文件</source>
        <translation>Untitled File</translation>
    </message>
    <message>
        <source>文件 %1，%2</source>
        <translation>File %1, %2</translation>
    </message>
</context>
<context>
    <name>GroupInfoPanel</name>
    <message>
        <source>添加成员</source>
        <translation>Add Members</translation>
    </message>
    <message>
        <source>移除成员</source>
        <translation>Remove Members</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>群成员</source>
        <translation>Group Members</translation>
    </message>
</context>
<context>
    <name>GroupMemberRow</name>
    <message>
        <source>%1（我）</source>
        <translation>%1 (Me)</translation>
    </message>
    <message>
        <source>群主</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>%1 · 群主</source>
        <translation>%1 · Owner</translation>
    </message>
    <message>
        <source>安全码已变更</source>
        <translation>Safety Number Changed</translation>
    </message>
    <message>
        <source>已验证</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>移除成员 %1</source>
        <translation>Remove member %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>GroupNoticeRow</name>
    <message>
        <source>你</source>
        <translation>You</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>你创建了群聊</source>
        <translation>You created the group</translation>
    </message>
    <message>
        <source>%@邀请你加入了群聊</source>
        <translation>%@ invited you to the group</translation>
    </message>
    <message>
        <source>%@邀请%@加入了群聊</source>
        <translation>%@ invited %@ to the group</translation>
    </message>
    <message>
        <source>你被%@移出了群聊</source>
        <translation>%@ removed you from the group</translation>
    </message>
    <message>
        <source>%@将%@移出了群聊</source>
        <translation>%@ removed %@ from the group</translation>
    </message>
    <message>
        <source>%@修改群名为“%@”</source>
        <translation>%@ changed the group name to “%@”</translation>
    </message>
    <message>
        <source>%@将%@设为管理员</source>
        <translation>%@ made %@ an admin</translation>
    </message>
</context>
<context>
    <name>GroupService</name>
    <message>
        <source>链校验失败</source>
        <translation>The group chain failed verification</translation>
    </message>
    <message>
        <source>反复与他人的群操作冲突，请稍后再试</source>
        <translation>Kept conflicting with other members&apos; group changes. Please try again later</translation>
    </message>
</context>
<context>
    <name>LinkError</name>
    <message>
        <source>账号材料损坏，请重新链接。</source>
        <translation>The account data is damaged. Link again.</translation>
    </message>
    <message>
        <source>本机已有账号，无法作为新设备链接。</source>
        <translation>This device already has an account and can&apos;t be linked as a new device.</translation>
    </message>
    <message>
        <source>等待超时，请重新扫码链接。</source>
        <translation>Timed out. Scan to link again.</translation>
    </message>
    <message>
        <source>设备链接已取消。</source>
        <translation>Device link canceled.</translation>
    </message>
    <message>
        <source>新设备版本过旧，请先升级再链接</source>
        <translation>The new device&apos;s version is too old. Update it, then link again</translation>
    </message>
    <message>
        <source>这个二维码已经用过，请在新设备上重新生成</source>
        <translation>This QR code has already been used. Create a new one on the new device</translation>
    </message>
    <message>
        <source>设备链接顺序异常，请重新链接。</source>
        <translation>The device link went out of order. Link again.</translation>
    </message>
</context>
<context>
    <name>LoginPasswordAuthenticator</name>
    <message>
        <source>密码不正确</source>
        <translation>Incorrect password</translation>
    </message>
    <message>
        <source>这个系统账号现在不能用来解锁</source>
        <translation>This system account can&apos;t be used to unlock right now</translation>
    </message>
    <message>
        <source>本机的系统登录密码验证不可用</source>
        <translation>System login password check is unavailable on this device</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
</context>
<context>
    <name>MediaViewerFailure</name>
    <message>
        <source>文件尚未下载或已不可用。</source>
        <translation>The file has not been downloaded yet or is no longer available.</translation>
    </message>
    <message>
        <source>无法读取这张图片。</source>
        <translation>Cannot read this image.</translation>
    </message>
    <message>
        <source>原图过大，无法在此处理。可以保存原文件或用“默认查看器”打开。</source>
        <translation>The original is too large to handle here. You can save the original file or open it in the default viewer.</translation>
    </message>
    <message>
        <source>无法生成图片，请重试。</source>
        <translation>Cannot create the image, please try again.</translation>
    </message>
    <message>
        <source>请选择新的文件名，原文件不会被覆盖。</source>
        <translation>Choose a new file name; the original file will not be overwritten.</translation>
    </message>
    <message>
        <source>未获得保存到照片的权限，请在系统设置中允许。</source>
        <translation>No permission to save to Photos; allow it in the system settings.</translation>
    </message>
    <message>
        <source>当前版本未配置照片保存权限。</source>
        <translation>This version is not set up to save to Photos.</translation>
    </message>
</context>
<context>
    <name>MessageActions</name>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>多选</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
    <message>
        <source>引用</source>
        <translation>Quote</translation>
    </message>
    <message>
        <source>撤回</source>
        <translation>Recall</translation>
    </message>
    <message>
        <source>提醒</source>
        <translation>Remind Me</translation>
    </message>
    <message>
        <source>连续朗读</source>
        <translation>Read Aloud from Here</translation>
    </message>
    <message>
        <source>隐藏译文</source>
        <translation>Hide Translation</translation>
    </message>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save As…</translation>
    </message>
</context>
<context>
    <name>MessageForwardView</name>
    <message>
        <source>存在尚未下载的附件，无法转发。</source>
        <translation>Some attachments haven&apos;t been downloaded, so this can&apos;t be forwarded.</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Failed to send</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>MessageReadAloud</name>
    <message>
        <source>文件：%1</source>
        <translation>File: %1</translation>
    </message>
</context>
<context>
    <name>MessageReminderSheet</name>
    <message>
        <source>提醒时间已过，请选择以后的时间。</source>
        <translation>That time has passed. Choose a later time.</translation>
    </message>
    <message>
        <source>将于 %1 提醒你</source>
        <translation>I’ll remind you at %1</translation>
    </message>
</context>
<context>
    <name>MessageTranslationView</name>
    <message>
        <source>无法确定翻译语言：%1</source>
        <translation>Couldn&apos;t detect the language: %1</translation>
    </message>
    <message>
        <source>翻译未完成：%1</source>
        <translation>Translation didn&apos;t finish: %1</translation>
    </message>
    <message>
        <source>本机没有可用的翻译服务。</source>
        <translation>No translation service is available on this device.</translation>
    </message>
</context>
<context>
    <name>MomentAudience</name>
    <message>
        <source>公开</source>
        <translation>Everyone</translation>
    </message>
    <message>
        <source>私密</source>
        <translation>Only me</translation>
    </message>
    <message>
        <source>谁可以看</source>
        <translation>Who can see</translation>
    </message>
    <message>
        <source>不给谁看</source>
        <translation>Don&apos;t show to</translation>
    </message>
    <message>
        <source>所有朋友可见</source>
        <translation>Visible to all friends</translation>
    </message>
    <message>
        <source>仅自己可见</source>
        <translation>Visible only to me</translation>
    </message>
    <message>
        <source>选中的朋友可见</source>
        <translation>Visible to chosen friends</translation>
    </message>
    <message>
        <source>选中的朋友不可见</source>
        <translation>Hidden from chosen friends</translation>
    </message>
</context>
<context>
    <name>MomentComposer</name>
    <message>
        <source>添加图片</source>
        <translation>Add photos</translation>
    </message>
</context>
<context>
    <name>MomentComposerMediaTile</name>
    <message>
        <source>已选择视频</source>
        <translation>Chosen video</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>移除视频</source>
        <translation>Remove video</translation>
    </message>
    <message>
        <source>移除图片</source>
        <translation>Remove photo</translation>
    </message>
</context>
<context>
    <name>MomentFavoriteArchive</name>
    <message>
        <source>收藏文件路径无效</source>
        <translation>The favorite file path is invalid</translation>
    </message>
    <message>
        <source>收藏媒体尚未就绪</source>
        <translation>The favorite media is not ready yet</translation>
    </message>
    <message>
        <source>无法读取这个版本的收藏</source>
        <translation>This version of the favorite cannot be read</translation>
    </message>
    <message>
        <source>收藏目录已存在</source>
        <translation>The favorites folder already exists</translation>
    </message>
</context>
<context>
    <name>MomentImageImport</name>
    <message>
        <source>请选择有效的图片文件。</source>
        <translation>Choose a valid image file.</translation>
    </message>
    <message>
        <source>无法读取这张图片，请选择其他图片。</source>
        <translation>This image cannot be read. Choose another image.</translation>
    </message>
    <message>
        <source>无法保存图片草稿，请检查可用存储空间。</source>
        <translation>The image draft cannot be saved. Check the available storage.</translation>
    </message>
    <message>
        <source>只能移除当前草稿中的图片。</source>
        <translation>Only images in the current draft can be removed.</translation>
    </message>
</context>
<context>
    <name>MomentLinkCard</name>
    <message>
        <source>在默认浏览器打开链接</source>
        <translation>Open Link in Default Browser</translation>
    </message>
    <message>
        <source>在应用内打开链接</source>
        <translation>Open Link in App</translation>
    </message>
</context>
<context>
    <name>MomentLinkPayload</name>
    <message>
        <source>请输入有效的 HTTP 或 HTTPS 链接，且不要包含用户名或密码。</source>
        <translation>Enter a valid HTTP or HTTPS link without a user name or password.</translation>
    </message>
    <message>
        <source>链接或描述过长，请缩短后重试。</source>
        <translation>The link or description is too long. Shorten it and try again.</translation>
    </message>
</context>
<context>
    <name>MomentPostPayload</name>
    <message>
        <source>最多选择 9 张图片或 1 个视频，视频封面需与视频一起发布。</source>
        <translation>Choose up to 9 images or 1 video; a video cover is posted together with its video.</translation>
    </message>
</context>
<context>
    <name>MomentVideoCard</name>
    <message>
        <source>播放朋友圈视频</source>
        <translation>Play Moments Video</translation>
    </message>
    <message>
        <source>下载朋友圈视频</source>
        <translation>Download Moments Video</translation>
    </message>
    <message>
        <source>视频加载失败，点按重试</source>
        <translation>Video failed to load, tap to retry</translation>
    </message>
    <message>
        <source>正在下载视频…</source>
        <translation>Downloading video…</translation>
    </message>
</context>
<context>
    <name>MomentVideoImport</name>
    <message>
        <source>请选择有效的视频文件。</source>
        <translation>Choose a valid video file.</translation>
    </message>
    <message>
        <source>无法播放这个视频，请选择 MP4 或 MOV 等受支持的视频。</source>
        <translation>This video cannot be played. Choose a supported video such as MP4 or MOV.</translation>
    </message>
    <message>
        <source>无法读取视频的时长或尺寸。</source>
        <translation>The video&apos;s duration or size cannot be read.</translation>
    </message>
    <message>
        <source>无法保存视频草稿，请检查存储空间。</source>
        <translation>The video draft cannot be saved. Check the storage space.</translation>
    </message>
    <message>
        <source>视频不在当前私有草稿中。</source>
        <translation>The video is not in the current private draft.</translation>
    </message>
    <message>
        <source>无法生成视频封面，请选择其他视频。</source>
        <translation>No cover can be made for this video. Choose another video.</translation>
    </message>
</context>
<context>
    <name>NamedSystemColor</name>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
</context>
<context>
    <name>ProfileAvatarImageIO</name>
    <message>
        <source>无法读取这张图片，请选择其他图片</source>
        <translation>This picture cannot be read. Please choose another one.</translation>
    </message>
    <message>
        <source>头像图片格式无效</source>
        <translation>The profile picture format is invalid</translation>
    </message>
    <message>
        <source>头像保存失败，请重试</source>
        <translation>Could not save the profile picture. Please try again.</translation>
    </message>
</context>
<context>
    <name>ProfileImageCodec</name>
    <message>
        <source>图片太大，请换一张</source>
        <translation>The picture is too large. Please choose another one</translation>
    </message>
    <message>
        <source>无法读取这张图片，请选择其他图片</source>
        <translation>This picture cannot be read. Please choose another one</translation>
    </message>
    <message>
        <source>图片格式无效</source>
        <translation>The picture format is invalid</translation>
    </message>
    <message>
        <source>图片尺寸无效</source>
        <translation>The picture size is invalid</translation>
    </message>
    <message>
        <source>图片处理失败，请重试</source>
        <translation>The picture could not be processed. Please try again</translation>
    </message>
</context>
<context>
    <name>ProgramFileWarning</name>
    <message>
        <source>不能直接打开“%1”</source>
        <translation>“%1” cannot be opened directly</translation>
    </message>
    <message>
        <source>它的内容是程序、脚本或安装包，打开它会在这台电脑上运行其中的代码。收到的程序不会被直接打开；如果你信任发送者，可以在文件管理器中查看它。</source>
        <translation>Its content is a program, a script or an installer package: opening it would run its code on this computer. Received programs are never opened directly; if you trust the sender, you can look at it in the file manager.</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ProgressNote</name>
    <message>
        <source>正在登录…</source>
        <translation>Signing in…</translation>
    </message>
    <message>
        <source>正在导入聊天记录…</source>
        <translation>Importing chat history…</translation>
    </message>
    <message>
        <source>正在打包聊天记录…</source>
        <translation>Packing chat history…</translation>
    </message>
    <message>
        <source>正在上传…</source>
        <translation>Uploading…</translation>
    </message>
    <message>
        <source>正在登记新设备…</source>
        <translation>Registering the new device…</translation>
    </message>
    <message>
        <source>正在发送…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>正在上传第 %1 张…</source>
        <translation>Uploading image %1…</translation>
    </message>
    <message>
        <source>正在处理并上传视频…</source>
        <translation>Processing and uploading the video…</translation>
    </message>
    <message>
        <source>正在发布…</source>
        <translation>Posting…</translation>
    </message>
    <message>
        <source>已发布</source>
        <translation>Posted</translation>
    </message>
    <message>
        <source>正在上传视频…</source>
        <translation>Uploading the video…</translation>
    </message>
    <message>
        <source>正在上传视频封面…</source>
        <translation>Uploading the video cover…</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已发送，等待对方导入</source>
        <translation>Sent, waiting for the other device to import</translation>
    </message>
    <message>
        <source>已导入 %1 条…</source>
        <translation>Imported %1 messages…</translation>
    </message>
    <message>
        <source>已打包 %1 条…</source>
        <translation>Packed %1 messages…</translation>
    </message>
</context>
<context>
    <name>SafetyNumberView</name>
    <message>
        <source>无法标记为已验证：</source>
        <translation>Couldn&apos;t mark as verified: </translation>
    </message>
    <message>
        <source>无法标记为已验证：找不到这个联系人。</source>
        <translation>Couldn&apos;t mark as verified: this contact wasn&apos;t found.</translation>
    </message>
</context>
<context>
    <name>ScreenshotForwardSelection</name>
    <message>
        <source>发送失败：</source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>正在发送给 </source>
        <translation>Sending to </translation>
    </message>
</context>
<context>
    <name>ScreenshotScrollStitcher</name>
    <message>
        <source>截图区域或屏幕缩放已变化，请重新开始</source>
        <translation>The capture region or display scaling changed. Please start again.</translation>
    </message>
    <message>
        <source>截图区域太小，无法可靠拼接</source>
        <translation>The capture region is too small to stitch reliably.</translation>
    </message>
    <message>
        <source>固定顶部占比过大，请缩小截图区域避开顶部</source>
        <translation>The fixed top bar takes up too much of the region. Make the region smaller to leave out the top.</translation>
    </message>
    <message>
        <source>未找到可靠重叠，请慢一点滚动并保留更多重叠区域</source>
        <translation>No reliable overlap found. Scroll more slowly and keep more of the previous view in sight.</translation>
    </message>
    <message>
        <source>内容重复，无法确定滚动距离，请调整截图区域</source>
        <translation>The content repeats, so the scroll distance can&apos;t be told. Please adjust the capture region.</translation>
    </message>
    <message>
        <source>检测到向上滚动，请回到上次位置后继续向下</source>
        <translation>Scrolling up was detected. Go back to where you were and keep scrolling down.</translation>
    </message>
    <message>
        <source>重叠区域像素不一致，请等待页面稳定后再试</source>
        <translation>The overlapping pixels don&apos;t match. Wait for the page to settle and try again.</translation>
    </message>
    <message>
        <source>检测到固定底栏，请将底栏移出截图区域后重新开始</source>
        <translation>A fixed bottom bar was detected. Move it out of the capture region and start again.</translation>
    </message>
    <message>
        <source>页面顶部布局发生变化，请重新选择稳定区域</source>
        <translation>The layout at the top of the page changed. Please select a stable region again.</translation>
    </message>
</context>
<context>
    <name>ScreenshotScrollingCapture</name>
    <message>
        <source>还没有可保留的截图。</source>
        <translation>Nothing has been captured to keep yet.</translation>
    </message>
    <message>
        <source>无法生成长截图，可以重试或取消。</source>
        <translation>Couldn&apos;t make the long screenshot. You can try again or cancel.</translation>
    </message>
</context>
<context>
    <name>ScreenshotTextLanguage</name>
    <message>
        <source>自动识别</source>
        <translation>Detect automatically</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>英语</source>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>ScreenshotTextView</name>
    <message>
        <source>原始截图</source>
        <translation>Original screenshot</translation>
    </message>
</context>
<context>
    <name>SettingsConfirmation</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>账号与存储</source>
        <translation>Account &amp; Storage</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>插件</source>
        <translation>Plug-ins</translation>
    </message>
    <message>
        <source>关于 Tessarin</source>
        <translation>About Tessarin</translation>
    </message>
</context>
<context>
    <name>TemporaryScreenshotFolder</name>
    <message>
        <source>无法创建截图的临时文件夹。</source>
        <translation>Couldn&apos;t create the screenshot&apos;s temporary folder.</translation>
    </message>
</context>
<context>
    <name>TextRecognizer</name>
    <message>
        <source>本机缺少中文或英文的文字识别数据。</source>
        <translation>The text recognition data for Chinese or English is missing on this computer.</translation>
    </message>
    <message>
        <source>无法读取这张图片中的文字。</source>
        <translation>The text in this picture could not be read.</translation>
    </message>
</context>
<context>
    <name>VoiceTranscriptionError</name>
    <message>
        <source>未能识别语音，请重试。</source>
        <translation>Couldn&apos;t recognize the speech. Please try again.</translation>
    </message>
    <message>
        <source>请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。</source>
        <translation>Allow Tessarin in the system settings under “Privacy &amp; Security → Speech Recognition”.</translation>
    </message>
    <message>
        <source>当前语音识别语言不可用。</source>
        <translation>The speech recognition language is not available.</translation>
    </message>
    <message>
        <source>当前语言的本机语音识别不可用，未上传音频。</source>
        <translation>On-device speech recognition is not available for this language; no audio was uploaded.</translation>
    </message>
    <message>
        <source>语音转文字超时，请重试。</source>
        <translation>Transcription timed out. Please try again.</translation>
    </message>
</context>
<context>
    <name>tessarin::AboutSettingsView</name>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>查看帮助</source>
        <translation>View Help</translation>
    </message>
    <message>
        <source>Tessarin 帮助</source>
        <translation>Tessarin Help</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>使用默认服务器</source>
        <translation>Use the default server</translation>
    </message>
    <message>
        <source>修改后重启应用生效。开发实例指定的服务器地址优先。</source>
        <translation>Takes effect after restarting the app. A server named by a development instance comes first.</translation>
    </message>
    <message>
        <source>消息在本机加密后发出，服务端存储和转发密文。</source>
        <translation>Messages are encrypted on this computer before they are sent; the server stores and forwards only ciphertext.</translation>
    </message>
    <message>
        <source>隐私说明</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>导出诊断信息</source>
        <translation>Export Diagnostics</translation>
    </message>
    <message>
        <source>Tessarin 使用帮助</source>
        <translation>Using Tessarin</translation>
    </message>
    <message>
        <source>左侧选择聊天、通讯录、收藏或发现。进入会话后输入文字并发送，也可拖入图片和文件。</source>
        <translation>Choose Chats, Contacts, Favorites or Discover on the left. In a conversation, type a message and send it, or drag in images and files.</translation>
    </message>
    <message>
        <source>输入框左侧的麦克风用于系统听写；发送按钮旁的声波按钮用于语音消息。录音可取消或确认发送。</source>
        <translation>The microphone left of the input box is for system dictation; the sound-wave button beside Send records a voice message, which you can cancel or send.</translation>
    </message>
    <message>
        <source>在联系人资料中核对安全码。添加新设备时，用已登录设备扫码，并核对两端确认码后迁移。</source>
        <translation>Verify safety numbers in a contact&apos;s profile. To add a new device, scan its code with a signed-in device and compare the confirmation code on both before moving over.</translation>
    </message>
    <message>
        <source>设置保存在这台电脑。服务器附件有保留期限，重要文件应保存在本机。</source>
        <translation>Settings are kept on this computer. The server keeps attachments only for a limited time; save important files locally.</translation>
    </message>
    <message>
        <source>聊天内容在本机加密后发送。服务器转发密文；设备身份、公钥目录、投递和附件保留期限仍由服务端管理。</source>
        <translation>Chat content is encrypted on this computer before it is sent. The server forwards ciphertext; it still manages device identities, the public-key directory, delivery and how long attachments are kept.</translation>
    </message>
    <message>
        <source>聊天记录、解密后的附件和个人偏好保存在这台电脑。退出或锁定不等于清除数据；可在账号与存储中管理本机副本。</source>
        <translation>Chat history, decrypted attachments and your preferences are kept on this computer. Signing out or locking does not erase them; manage the local copy under Account &amp; Storage.</translation>
    </message>
    <message>
        <source>应用内翻译和语音消息转文字只使用本机能力。键盘上的语音输入由输入法提供，遵循输入法的隐私设置。</source>
        <translation>In-app translation and voice-message transcription run on this computer only. Voice typing on the keyboard comes from your input method and follows its privacy settings.</translation>
    </message>
    <message>
        <source>诊断导出只包含版本和运行环境，不包含账号密钥、令牌或消息正文。</source>
        <translation>The diagnostics export holds only the version and the system it runs on, never account keys, tokens or message text.</translation>
    </message>
    <message>
        <source>导出失败：</source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>诊断信息已导出。</source>
        <translation>Diagnostics exported.</translation>
    </message>
</context>
<context>
    <name>tessarin::AccountDeregisterDialog</name>
    <message>
        <source>永久注销账号</source>
        <translation>Delete Account Permanently</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>这是本账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。</source>
        <translation>This is the last device of this account. Logging out will delete the account permanently, and its chat identity cannot be recovered.</translation>
    </message>
    <message>
        <source>请输入账号名“%1”以确认注销</source>
        <translation>Type the account name “%1” to confirm</translation>
    </message>
</context>
<context>
    <name>tessarin::AccountSettingsView</name>
    <message>
        <source>操作未完成，请重试。</source>
        <translation>The operation didn&apos;t finish. Please try again.</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log Out</translation>
    </message>
    <message>
        <source>登录时验证本机身份</source>
        <translation>Verify Identity at Login</translation>
    </message>
    <message>
        <source>使用系统登录密码解锁聊天记录。</source>
        <translation>Unlock your chats with the system login password.</translation>
    </message>
    <message>
        <source>退出时保留聊天记录</source>
        <translation>Keep Chat History When Logging Out</translation>
    </message>
    <message>
        <source>关闭后，退出登录会清空本机聊天记录，收藏和朋友圈保留。</source>
        <translation>When off, logging out clears the chat history on this computer. Favorites and moments are kept.</translation>
    </message>
    <message>
        <source>存储</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>管理</source>
        <translation>Manage</translation>
    </message>
    <message>
        <source>存储空间</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>正在统计…</source>
        <translation>Calculating…</translation>
    </message>
    <message>
        <source>自动下载文件</source>
        <translation>Download Files Automatically</translation>
    </message>
    <message>
        <source>语音自动保存；图片先收一张小图，点开时再取完整原图。未下载的内容仍受服务器 60 天保留期限制。</source>
        <translation>Voice messages are saved automatically; images arrive as a small preview first and the full image is fetched when opened. Content not downloaded is still subject to the server&apos;s 60-day retention.</translation>
    </message>
    <message>
        <source>自动下载小于此大小的文件</source>
        <translation>Download Files Smaller Than</translation>
    </message>
    <message>
        <source>自动下载在其他设备查看过的内容</source>
        <translation>Download Content Viewed on Other Devices</translation>
    </message>
    <message>
        <source>包括聊天中的图片、语音和文件。开启后会补齐其他本人设备已查看的附件。</source>
        <translation>Includes images, voice messages and files in chats. When on, attachments already viewed on your other devices are fetched too.</translation>
    </message>
    <message>
        <source>发送原图</source>
        <translation>Send Original Images</translation>
    </message>
    <message>
        <source>关闭时图片按最长边 1920 压缩后再发，体积通常小一个数量级，对方收图快得多。开启后一个字节都不改，画质无损但很占带宽。</source>
        <translation>When off, images are scaled to 1920 on their longest side before sending, usually ten times smaller, so they arrive much faster. When on, not a byte is changed: full quality, but much more bandwidth.</translation>
    </message>
    <message>
        <source>清空全部聊天记录</source>
        <translation>Clear All Chat History</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>文件大小上限</source>
        <translation>File Size Limit</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not Signed In</translation>
    </message>
    <message>
        <source>当前账号聊天数据与附件：%1</source>
        <translation>Chat data and attachments of this account: %1</translation>
    </message>
    <message>
        <source>操作未完成</source>
        <translation>Operation Not Completed</translation>
    </message>
    <message>
        <source>退出后本机将从账号中移除，重新使用需用已登录的设备扫码</source>
        <translation>After logging out, this computer is removed from the account; to use it again, scan a code with a signed-in device</translation>
    </message>
    <message>
        <source>。</source>
        <translation>. </translation>
    </message>
    <message>
        <source>保留本机账号与聊天记录，下次需点击登录。</source>
        <translation>The account and chat history stay on this computer; next time, click Log In.</translation>
    </message>
    <message>
        <source>将清空本机聊天记录和草稿。收藏、朋友圈与对方的聊天记录保留。</source>
        <translation>The chat history and drafts on this computer will be cleared. Favorites, moments and the other side&apos;s chat history are kept.</translation>
    </message>
    <message>
        <source>退出 Tessarin？</source>
        <translation>Log Out of Tessarin?</translation>
    </message>
    <message>
        <source>清空全部聊天记录？</source>
        <translation>Clear All Chat History?</translation>
    </message>
    <message>
        <source>清空当前账号在本机的消息、草稿和待发送消息。联系人、收藏和朋友圈保留。附件文件会保留，避免损坏收藏。此操作无法撤销。</source>
        <translation>Clears this account&apos;s messages, drafts and unsent messages on this computer. Contacts, favorites and moments are kept. Attachment files are kept so favorites stay intact. This cannot be undone.</translation>
    </message>
    <message>
        <source>清空聊天记录</source>
        <translation>Clear Chat History</translation>
    </message>
    <message>
        <source>已释放 %1</source>
        <translation>Freed %1</translation>
    </message>
    <message>
        <source>删除本机的账号密钥？</source>
        <translation>Delete this device&apos;s account keys?</translation>
    </message>
    <message>
        <source>删除密钥并退出</source>
        <translation>Delete Keys and Sign Out</translation>
    </message>
</context>
<context>
    <name>tessarin::AccountStorageSheet</name>
    <message>
        <source>清理未引用附件</source>
        <translation>Remove Unreferenced Attachments</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>存储空间</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>聊天数据库</source>
        <translation>Chat database</translation>
    </message>
    <message>
        <source>附件文件</source>
        <translation>Attachment files</translation>
    </message>
    <message>
        <source>其他账号文件</source>
        <translation>Other account files</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>统计文件逻辑大小，包含当前账号的数据库与附件，不包含其他账号、系统缓存或磁盘预留空间。</source>
        <translation>Logical file sizes of this account&apos;s database and attachments; other accounts, system caches and reserved disk space are not included.</translation>
    </message>
    <message>
        <source>未引用的附件</source>
        <translation>Unreferenced Attachments</translation>
    </message>
    <message>
        <source>仅清理已不被聊天、收藏或朋友圈引用，且超过一小时未修改的附件。当前媒体、收藏副本和正在处理的文件保留。</source>
        <translation>Removes only attachments that no chat, favorite or moment refers to and that haven&apos;t changed for over an hour. Current media, favorite copies and files in progress are kept.</translation>
    </message>
    <message>
        <source>清理未引用的附件？</source>
        <translation>Remove Unreferenced Attachments?</translation>
    </message>
    <message>
        <source>这些文件已无聊天、收藏或朋友圈引用，清理后无法撤销。</source>
        <translation>No chat, favorite or moment refers to these files. Removing them cannot be undone.</translation>
    </message>
    <message>
        <source>清理</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>tessarin::AppPreferences</name>
    <message>
        <source>提示音 %1</source>
        <translation>Tone %1</translation>
    </message>
</context>
<context>
    <name>tessarin::AppShortcutController</name>
    <message>
        <source>显示/隐藏快捷键已被其他应用或另一个客户端占用，修改组合键后可启用。</source>
        <translation>The show/hide shortcut is taken by another app or client. Choose another combination to enable it.</translation>
    </message>
    <message>
        <source>当前桌面会话不支持全局快捷键（仅 X11 可用），显示/隐藏快捷键只在本应用处于前台时有效。</source>
        <translation>This desktop session does not support global shortcuts (X11 only); the show/hide shortcut works only while the app is in front.</translation>
    </message>
    <message>
        <source>请先打开要发送截图的聊天。</source>
        <translation>Open the chat to send the screenshot to first.</translation>
    </message>
</context>
<context>
    <name>tessarin::AttachmentBubble</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>文件 %1，点击打开</source>
        <translation>File %1, click to open</translation>
    </message>
    <message>
        <source>文件 %1，点击下载</source>
        <translation>File %1, click to download</translation>
    </message>
    <message>
        <source>文件 %1，正在下载</source>
        <translation>File %1, downloading</translation>
    </message>
    <message>
        <source>文件 %1，下载失败，点击重试</source>
        <translation>File %1, download failed, click to retry</translation>
    </message>
    <message>
        <source>文件 %1，已在服务器上过期</source>
        <translation>File %1, expired on the server</translation>
    </message>
</context>
<context>
    <name>tessarin::AttachmentContent</name>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>展开 %1</source>
        <translation>Expand %1</translation>
    </message>
    <message>
        <source>收起图片组</source>
        <translation>Collapse Images</translation>
    </message>
    <message>
        <source>未命名文件</source>
        <translation>Untitled File</translation>
    </message>
    <message numerus="yes">
        <source>展开 %n 张图片</source>
        <translation>
            <numerusform>Expand %n image</numerusform>
            <numerusform>Expand %n images</numerusform>
        </translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
    </message>
    <message>
        <source>下载失败，点击重试</source>
        <translation>Download failed, click to retry</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Expired</translation>
    </message>
</context>
<context>
    <name>tessarin::Avatar</name>
    <message>
        <source>头像</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>自定义头像</source>
        <translation>Custom avatar</translation>
    </message>
    <message>
        <source>默认头像</source>
        <translation>Default avatar</translation>
    </message>
</context>
<context>
    <name>tessarin::BannerView</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tessarin::CallRecordBubble</name>
    <message>
        <source>再次呼叫</source>
        <translation>Call Again</translation>
    </message>
    <message>
        <source>通话时长 %1</source>
        <translation>Call duration %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>对方已取消</source>
        <translation>Caller canceled</translation>
    </message>
    <message>
        <source>对方已拒绝</source>
        <translation>Declined by recipient</translation>
    </message>
    <message>
        <source>已拒绝</source>
        <translation>Declined</translation>
    </message>
    <message>
        <source>对方忙线中</source>
        <translation>Recipient busy</translation>
    </message>
    <message>
        <source>忙线未接听</source>
        <translation>Busy, not answered</translation>
    </message>
    <message>
        <source>对方无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>未接来电</source>
        <translation>Missed call</translation>
    </message>
    <message>
        <source>通话失败</source>
        <translation>Call failed</translation>
    </message>
    <message>
        <source>[语音通话]</source>
        <translation>[Voice Call]</translation>
    </message>
</context>
<context>
    <name>tessarin::CallScreen</name>
    <message>
        <source>语音通话</source>
        <translation>Voice Call</translation>
    </message>
    <message>
        <source>等待对方接受邀请</source>
        <translation>Waiting for them to accept</translation>
    </message>
    <message>
        <source>对方可能不在线，正在继续呼叫…</source>
        <translation>They may be offline. Still calling…</translation>
    </message>
    <message>
        <source>正在呼叫…</source>
        <translation>Calling…</translation>
    </message>
    <message>
        <source>邀请你语音通话</source>
        <translation>Invites you to a voice call</translation>
    </message>
    <message>
        <source>正在连接…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>对方已拒绝</source>
        <translation>Declined</translation>
    </message>
    <message>
        <source>通话已结束</source>
        <translation>Call ended</translation>
    </message>
    <message>
        <source>对方忙线中</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>对方无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>通话失败</source>
        <translation>Call failed</translation>
    </message>
    <message>
        <source>已在其他设备接听</source>
        <translation>Answered on another device</translation>
    </message>
    <message>
        <source>网络不稳定，正在重连…</source>
        <translation>Unstable network. Reconnecting…</translation>
    </message>
    <message>
        <source>网络不佳</source>
        <translation>Poor network</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>接听</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>挂断</source>
        <translation>Hang Up</translation>
    </message>
    <message>
        <source>没有可用的麦克风和扬声器：对方听不到你，你也听不到对方</source>
        <translation>No microphone or speaker available: the other side cannot hear you, and you cannot hear them</translation>
    </message>
    <message>
        <source>没有可用的麦克风：对方听不到你的声音</source>
        <translation>No microphone available: the other side cannot hear you</translation>
    </message>
    <message>
        <source>没有可用的扬声器：你听不到对方的声音</source>
        <translation>No speaker available: you cannot hear the other side</translation>
    </message>
</context>
<context>
    <name>tessarin::CaptureOverlayPanel</name>
    <message>
        <source>Tessarin 截图</source>
        <translation>Tessarin Screenshot</translation>
    </message>
</context>
<context>
    <name>tessarin::CaptureOverlayView</name>
    <message>
        <source>截图选区，单击窗口或拖动选择范围</source>
        <translation>Screenshot area. Click a window or drag to select an area</translation>
    </message>
    <message>
        <source>坐标  %1, %2</source>
        <translation>Position  %1, %2</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatComposerController</name>
    <message>
        <source>无法读取拖入的文件：</source>
        <translation>Couldn&apos;t read the dropped file: </translation>
    </message>
    <message>
        <source>“%1”不存在或无法读取</source>
        <translation>“%1” does not exist or cannot be read</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatHeaderBar</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>返回聊天列表</source>
        <translation>Back to Chats</translation>
    </message>
    <message>
        <source>聊天记录</source>
        <translation>Chat History</translation>
    </message>
    <message>
        <source>语音通话</source>
        <translation>Voice Call</translation>
    </message>
    <message>
        <source>聊天信息</source>
        <translation>Chat Info</translation>
    </message>
    <message>
        <source>查看聊天信息</source>
        <translation>View Chat Info</translation>
    </message>
    <message numerus="yes">
        <source>已选择 %n 条消息</source>
        <translation>
            <numerusform>%n message selected</numerusform>
            <numerusform>%n messages selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tessarin::ChatHistoryRow</name>
    <message>
        <source>在聊天中定位</source>
        <translation>Show in Chat</translation>
    </message>
    <message>
        <source>在聊天中定位这条消息</source>
        <translation>Show this message in the chat</translation>
    </message>
    <message>
        <source>消息签名验证失败</source>
        <translation>Message signature check failed</translation>
    </message>
    <message>
        <source>[语音通话]</source>
        <translation>[Voice Call]</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>yyyy年M月d日 HH:mm</source>
        <extracomment>A QLocale date and time format.</extracomment>
        <translation>MMM d, yyyy HH:mm</translation>
    </message>
    <message>
        <source>[图片]</source>
        <translation>[Image]</translation>
    </message>
    <message>
        <source>[文件]</source>
        <translation>[File]</translation>
    </message>
    <message>
        <source>[语音]</source>
        <translation>[Voice]</translation>
    </message>
    <message>
        <source>[消息]</source>
        <translation>[Message]</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatHistoryWindow</name>
    <message>
        <source>与“%1”的聊天记录</source>
        <translation>Chat History with “%1”</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>聊天记录滚动条</source>
        <translation>Chat history scroll bar</translation>
    </message>
    <message>
        <source>加载更多</source>
        <translation>Load More</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索此会话的聊天记录</source>
        <translation>Search this chat&apos;s history</translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation>Clear Search</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>所有日期</source>
        <translation>All Dates</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>聊天记录读取失败：</source>
        <translation>Couldn&apos;t load the chat history: </translation>
    </message>
    <message>
        <source>无法定位这条消息，记录可能已被删除</source>
        <translation>Couldn&apos;t find this message; it may have been deleted</translation>
    </message>
    <message>
        <source>正在查找…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>没有找到相关记录</source>
        <translation>No matching messages</translation>
    </message>
    <message>
        <source>暂无聊天记录</source>
        <translation>No chat history</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>图片与视频</source>
        <translation>Images &amp; Videos</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>M月d日</source>
        <extracomment>A QLocale date format: month and day of the chosen day.</extracomment>
        <translation>MMM d</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatInfoSidebar</name>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
    <message>
        <source>查看 %1 的资料</source>
        <translation>View %1&apos;s Profile</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>添加成员，发起群聊</source>
        <translation>Add members to start a group</translation>
    </message>
    <message>
        <source>群资料暂不可用</source>
        <translation>Group info is unavailable</translation>
    </message>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>重新加载</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>查找聊天内容</source>
        <translation>Find in Chat</translation>
    </message>
    <message>
        <source>消息免打扰</source>
        <translation>Mute Notifications</translation>
    </message>
    <message>
        <source>置顶聊天</source>
        <translation>Pin Chat</translation>
    </message>
    <message>
        <source>清空聊天记录</source>
        <translation>Clear Chat History</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatMessageRow</name>
    <message>
        <source>已选择</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>Not selected</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatPresentations</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>清空聊天记录？</source>
        <translation>Clear Chat History?</translation>
    </message>
    <message>
        <source>将清空此聊天在本机的记录和未发送消息。收藏及对方的聊天记录不受影响。</source>
        <translation>This clears this chat&apos;s history and unsent messages on this device. Favorites and the other person&apos;s history are not affected.</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatRecordingController</name>
    <message>
        <source>无法录音</source>
        <translation>Cannot Record</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatSelectionActions</name>
    <message>
        <source>所选消息没有可复制的文字</source>
        <translation>The selected messages have no text to copy</translation>
    </message>
    <message numerus="yes">
        <source>删除 %n 条消息？</source>
        <translation>
            <numerusform>Delete %n message?</numerusform>
            <numerusform>Delete %n messages?</numerusform>
        </translation>
    </message>
    <message>
        <source>只删除本机的这些消息，对方和你的其他设备仍会保留。</source>
        <translation>These messages are deleted only on this device; the other person and your other devices keep them.</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除这条消息？</source>
        <translation>Delete this message?</translation>
    </message>
    <message>
        <source>只删除本机的这条消息，对方和你的其他设备仍会保留。</source>
        <translation>This message is deleted only on this device; the other person and your other devices keep it.</translation>
    </message>
</context>
<context>
    <name>tessarin::ChatView</name>
    <message>
        <source>正在加载聊天记录</source>
        <translation>Loading chat history</translation>
    </message>
    <message>
        <source>回到最新消息</source>
        <translation>Jump to Latest</translation>
    </message>
    <message>
        <source>对方正在输入…</source>
        <translation>Typing…</translation>
    </message>
    <message>
        <source>⚠️ %1 的安全码已变更。这可能是对方重装了应用，也可能有人在中间冒充。</source>
        <translation>⚠️ %1&apos;s safety number has changed. They may have reinstalled the app, or someone may be impersonating them.</translation>
    </message>
</context>
<context>
    <name>tessarin::ClientVersionAdmission</name>
    <message>
        <source>暂时无法获取更新信息，请检查网络后重试。</source>
        <translation>Update information is unavailable right now. Check your network and try again.</translation>
    </message>
</context>
<context>
    <name>tessarin::ClientVersionGateView</name>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>重新检查</source>
        <translation>Check Again</translation>
    </message>
    <message>
        <source>需要更新</source>
        <translation>Update Required</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>请更新至最新版本后继续使用。</source>
        <translation>Update to the latest version to continue.</translation>
    </message>
</context>
<context>
    <name>tessarin::Composer</name>
    <message>
        <source>调整输入框高度</source>
        <translation>Resize input box</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation>Send File</translation>
    </message>
    <message>
        <source>发送文件（也可以直接把文件拖进聊天区）</source>
        <translation>Send file (or drag files into the chat)</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>截图选项</source>
        <translation>Screenshot Options</translation>
    </message>
    <message>
        <source>隐藏窗口截图</source>
        <translation>Hide Window When Capturing</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>语音输入文字</source>
        <translation>Dictate Text</translation>
    </message>
    <message>
        <source>发送语音消息</source>
        <translation>Send Voice Message</translation>
    </message>
    <message>
        <source>Ctrl+Return 发送，Return 换行</source>
        <translation>Ctrl+Return to send, Return for a new line</translation>
    </message>
    <message>
        <source>Return 发送，Shift+Return 换行</source>
        <translation>Return to send, Shift+Return for a new line</translation>
    </message>
    <message>
        <source>加密中</source>
        <translation>Encrypting</translation>
    </message>
    <message>
        <source>无法启动语音输入</source>
        <translation>Couldn&apos;t start voice input</translation>
    </message>
    <message>
        <source>此系统没有可用的系统听写。请使用输入法自带的语音输入，再在输入框内输入文字。</source>
        <translation>System dictation isn&apos;t available here. Use your input method&apos;s voice input to type into the box.</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessarin::ComposerAttachmentStrip</name>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>tessarin::ConnectionNotice</name>
    <message>
        <source>连接中…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>当前网络不可用，请检查网络设置。</source>
        <translation>The network is unavailable. Please check your network settings.</translation>
    </message>
</context>
<context>
    <name>tessarin::ContactProfilePopover</name>
    <message>
        <source>星标朋友</source>
        <translation>Starred Friends</translation>
    </message>
    <message>
        <source>联系人更多操作</source>
        <translation>More contact actions</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>设置备注和标签</source>
        <translation>Set Remark and Tags</translation>
    </message>
    <message>
        <source>取消星标朋友</source>
        <translation>Unstar Friend</translation>
    </message>
    <message>
        <source>设为星标朋友</source>
        <translation>Star Friend</translation>
    </message>
    <message>
        <source>联系人资料</source>
        <translation>Contact Profile</translation>
    </message>
    <message>
        <source>编辑联系人备注</source>
        <translation>Edit contact remark</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>添加备注名</source>
        <translation>Add a remark name</translation>
    </message>
    <message>
        <source>联系人备注</source>
        <translation>Contact remark</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>多个标签用逗号分隔</source>
        <translation>Separate tags with commas</translation>
    </message>
    <message>
        <source>联系人标签</source>
        <translation>Contact tags</translation>
    </message>
    <message>
        <source>仅自己可见，同步到自己的其他设备</source>
        <translation>Only visible to you; synced to your other devices</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>编辑联系人标签</source>
        <translation>Edit contact tags</translation>
    </message>
    <message>
        <source>更多信息</source>
        <translation>More Info</translation>
    </message>
    <message>
        <source>读取中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>核对安全码</source>
        <translation>Verify Safety Number</translation>
    </message>
    <message>
        <source>资料设置读取失败：</source>
        <translation>Couldn&apos;t load profile settings: </translation>
    </message>
    <message>
        <source>联系人不存在，无法读取资料设置</source>
        <translation>The contact doesn&apos;t exist, so its settings can&apos;t be read</translation>
    </message>
    <message>
        <source>操作失败：</source>
        <translation>Failed: </translation>
    </message>
    <message>
        <source>用户 ID：</source>
        <translation>User ID: </translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>添加标签</source>
        <translation>Add tags</translation>
    </message>
    <message>
        <source>暂不可用</source>
        <translation>Unavailable</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>Not Loaded</translation>
    </message>
    <message>
        <source>保存中…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>安全码已变更</source>
        <translation>Safety Number Changed</translation>
    </message>
    <message>
        <source>安全码 · 已验证</source>
        <translation>Safety Number · Verified</translation>
    </message>
    <message>
        <source>正在打开…</source>
        <translation>Opening…</translation>
    </message>
    <message>
        <source>发消息</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>无法打开聊天，请稍后重试。</source>
        <translation>Couldn&apos;t open the chat. Try again later.</translation>
    </message>
    <message>
        <source>星标设置失败：</source>
        <translation>Couldn&apos;t change the star: </translation>
    </message>
    <message>
        <source>备注和标签保存失败：</source>
        <translation>Couldn&apos;t save remark and tags: </translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>Tessarin：%1</source>
        <translation>Tessarin: %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>tessarin::ContactSharedGroupsSection</name>
    <message>
        <source>共同群聊</source>
        <translation>Groups in Common</translation>
    </message>
    <message>
        <source>读取中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>暂不可用</source>
        <translation>Unavailable</translation>
    </message>
    <message>
        <source>%1 个</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>共同群聊，已同步 %1 个</source>
        <translation>Groups in common, %1 synced</translation>
    </message>
    <message>
        <source>部分群聊暂时无法读取。</source>
        <translation>Some groups can&apos;t be read right now.</translation>
    </message>
    <message>
        <source>已同步的群聊</source>
        <translation>Synced Groups</translation>
    </message>
</context>
<context>
    <name>tessarin::ContactsPaneRows</name>
    <message>
        <source>打开文件传输助手</source>
        <translation>Open File Transfer</translation>
    </message>
    <message>
        <source>没有匹配的联系人</source>
        <translation>No matching contacts</translation>
    </message>
    <message>
        <source>群聊</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>联系人</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>会话</source>
        <translation>Chat</translation>
    </message>
</context>
<context>
    <name>tessarin::ContactsView</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索联系人</source>
        <translation>Search Contacts</translation>
    </message>
    <message>
        <source>清除联系人搜索</source>
        <translation>Clear contact search</translation>
    </message>
    <message>
        <source>添加朋友</source>
        <translation>Add Friend</translation>
    </message>
    <message>
        <source>通讯录</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>返回通讯录列表</source>
        <translation>Back to Contacts</translation>
    </message>
    <message>
        <source>用户 ID</source>
        <translation>User ID</translation>
    </message>
    <message>
        <source>核对安全码</source>
        <translation>Verify Safety Number</translation>
    </message>
    <message>
        <source>发消息</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>昵称：%1</source>
        <translation>Nickname: %1</translation>
    </message>
    <message>
        <source>正在打开…</source>
        <translation>Opening…</translation>
    </message>
    <message>
        <source>群聊</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>联系人</source>
        <translation>Contacts</translation>
    </message>
</context>
<context>
    <name>tessarin::ConversationAvatar</name>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
</context>
<context>
    <name>tessarin::ConversationListRows</name>
    <message>
        <source>展开置顶聊天</source>
        <translation>Show Pinned Chats</translation>
    </message>
    <message>
        <source>折叠置顶聊天</source>
        <translation>Hide Pinned Chats</translation>
    </message>
    <message>
        <source>没有匹配的会话或消息</source>
        <translation>No matching chats or messages</translation>
    </message>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
    <message>
        <source>会话</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>%1，已免打扰</source>
        <translation>%1, muted</translation>
    </message>
</context>
<context>
    <name>tessarin::ConversationListView</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>搜索会话与聊天记录</source>
        <translation>Search chats and messages</translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation>Clear Search</translation>
    </message>
    <message>
        <source>发起会话或群聊</source>
        <translation>Start a chat or group</translation>
    </message>
    <message>
        <source>发起群聊</source>
        <translation>New Group</translation>
    </message>
    <message>
        <source>添加朋友</source>
        <translation>Add Friend</translation>
    </message>
    <message>
        <source>会话列表</source>
        <translation>Chat List</translation>
    </message>
    <message>
        <source>取消置顶</source>
        <translation>Unpin</translation>
    </message>
    <message>
        <source>置顶</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>取消免打扰</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>消息免打扰</source>
        <translation>Mute Notifications</translation>
    </message>
    <message>
        <source>还没有会话</source>
        <translation>No chats yet</translation>
    </message>
    <message>
        <source>发起会话</source>
        <translation>New Chat</translation>
    </message>
</context>
<context>
    <name>tessarin::ConversationRowDelegate</name>
    <message>
        <source>[草稿]</source>
        <translation>[Draft]</translation>
    </message>
    <message>
        <source>展开置顶聊天</source>
        <translation>Show Pinned Chats</translation>
    </message>
    <message>
        <source>折叠置顶聊天</source>
        <translation>Hide Pinned Chats</translation>
    </message>
    <message>
        <source>没有匹配的会话或消息</source>
        <translation>No matching chats or messages</translation>
    </message>
    <message>
        <source>会话</source>
        <translation>Chats</translation>
    </message>
</context>
<context>
    <name>tessarin::CoverCropSheet</name>
    <message>
        <source>正在读取图片…</source>
        <translation>Reading the picture…</translation>
    </message>
    <message>
        <source>封面处理失败</source>
        <translation>The cover could not be processed</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>设置朋友圈封面</source>
        <translation>Set Moments Cover</translation>
    </message>
    <message>
        <source>封面缩放</source>
        <translation>Cover zoom</translation>
    </message>
    <message>
        <source>封面左右位置</source>
        <translation>Cover horizontal position</translation>
    </message>
    <message>
        <source>封面上下位置</source>
        <translation>Cover vertical position</translation>
    </message>
</context>
<context>
    <name>tessarin::DeviceRevokedView</name>
    <message>
        <source>扫码重新登入</source>
        <translation>Scan to Sign In Again</translation>
    </message>
    <message>
        <source>本机已被移除</source>
        <translation>This Device Was Removed</translation>
    </message>
    <message>
        <source>本机已在你的其他设备上被移除，无法继续收发消息。扫码重新登入同一账号后，本机保留的聊天记录会接回。</source>
        <translation>Removed on another of your devices, so this one can no longer send or receive messages. Scan to sign in again and its history comes back.</translation>
    </message>
    <message>
        <source>正在处理…</source>
        <translation>Working…</translation>
    </message>
    <message>
        <source>删除本机的账号密钥？</source>
        <translation>Delete this device&apos;s account keys?</translation>
    </message>
    <message>
        <source>扫码重新登入前，本机保存的账号密钥会被删除，无法恢复。如果本机是这个账号唯一的设备，删除后这个账号将再也无法登入。本机的聊天记录会保留，用同一账号重新登入后会接回。</source>
        <translation>Before you sign in again by scanning a code, the account keys stored on this device are deleted and cannot be recovered. If this is the account&apos;s only device, the account can never be signed in to again. The chat history stays on this device and is reconnected when you sign in to the same account again.</translation>
    </message>
    <message>
        <source>删除密钥并重新登入</source>
        <translation>Delete Keys and Sign In Again</translation>
    </message>
</context>
<context>
    <name>tessarin::DevicesPopover</name>
    <message>
        <source>电脑端 Tessarin</source>
        <translation>Tessarin for Computer</translation>
    </message>
    <message>
        <source>iOS 端 Tessarin</source>
        <translation>Tessarin for iOS</translation>
    </message>
    <message>
        <source>Windows 端 Tessarin</source>
        <translation>Tessarin for Windows</translation>
    </message>
    <message>
        <source>Android 端 Tessarin</source>
        <translation>Tessarin for Android</translation>
    </message>
    <message>
        <source>其他设备</source>
        <translation>Other device</translation>
    </message>
    <message>
        <source>已登录的设备</source>
        <translation>Signed-in Devices</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>离线 · 尚未连接</source>
        <translation>Offline · Never connected</translation>
    </message>
    <message>
        <source>退出这台设备的登录？</source>
        <translation>Sign out this device?</translation>
    </message>
    <message>
        <source>那台设备会立刻掉线，并且不再收到新消息。</source>
        <translation>That device goes offline at once and receives no new messages.</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>暂无设备信息</source>
        <translation>No device information</translation>
    </message>
    <message>
        <source>未命名设备</source>
        <translation>Unnamed device</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This device</translation>
    </message>
    <message>
        <source>离线 · 最近活跃 %1</source>
        <translation>Offline · Last active %1</translation>
    </message>
    <message>
        <source>设备 ID · %1</source>
        <translation>Device ID · %1</translation>
    </message>
    <message>
        <source>退出 %1</source>
        <translation>Sign Out %1</translation>
    </message>
</context>
<context>
    <name>tessarin::DirectWhatsNewCard</name>
    <message>
        <source>新版本说明</source>
        <translation>What&apos;s New</translation>
    </message>
    <message>
        <source>你还可以在手机上使用 Tessarin</source>
        <translation>You can also use Tessarin on your phone</translation>
    </message>
    <message>
        <source>iPhone 与 Android 版本，多端同步聊天。</source>
        <translation>iPhone and Android versions, with chats in sync everywhere.</translation>
    </message>
    <message>
        <source>立即体验</source>
        <translation>Try It Now</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tessarin::DiscoverMomentsRow</name>
    <message>
        <source>刷新朋友圈并回到最新动态</source>
        <translation>Refresh Moments and go back to the latest posts</translation>
    </message>
    <message>
        <source>朋友圈</source>
        <translation>Moments</translation>
    </message>
    <message>
        <source>有新动态</source>
        <translation>New posts</translation>
    </message>
</context>
<context>
    <name>tessarin::DiscoverView</name>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
</context>
<context>
    <name>tessarin::EmojiPicker</name>
    <message>
        <source>插入%1，右键可收藏</source>
        <translation>Insert %1 (right-click to add to favorites)</translation>
    </message>
    <message>
        <source>搜索表情，如：开心、谢谢</source>
        <translation>Search emoji, e.g. happy, thanks</translation>
    </message>
    <message>
        <source>搜索表情</source>
        <translation>Search Emoji</translation>
    </message>
    <message>
        <source>清除表情搜索</source>
        <translation>Clear emoji search</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>聊天记录滚动条</source>
        <translation>Chat history scroll bar</translation>
    </message>
    <message>
        <source>所有表情</source>
        <translation>All Emoji</translation>
    </message>
    <message>
        <source>收藏的表情</source>
        <translation>Favorite Emoji</translation>
    </message>
    <message>
        <source>右键表情，添加到收藏</source>
        <translation>Right-click an emoji to add it to favorites</translation>
    </message>
    <message>
        <source>没有找到相关表情</source>
        <translation>No matching emoji</translation>
    </message>
    <message>
        <source>取消收藏</source>
        <translation>Remove from Favorites</translation>
    </message>
    <message>
        <source>添加到收藏</source>
        <translation>Add to Favorites</translation>
    </message>
    <message>
        <source>最近使用</source>
        <translation>Recently Used</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Search Results</translation>
    </message>
</context>
<context>
    <name>tessarin::EmptyChatPlaceholder</name>
    <message>
        <source>未选择聊天</source>
        <translation>No Chat Selected</translation>
    </message>
    <message>
        <source>从左侧选择一个聊天开始</source>
        <translation>Choose a chat on the left to start</translation>
    </message>
</context>
<context>
    <name>tessarin::FavoriteDetailView</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>发送给朋友</source>
        <translation>Send to a Friend</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>播放语音</source>
        <translation>Play Voice</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>下载中…</source>
        <translation>Downloading…</translation>
    </message>
    <message>
        <source>下载并打开</source>
        <translation>Download and Open</translation>
    </message>
    <message>
        <source>文件已过期</source>
        <translation>The file has expired</translation>
    </message>
    <message>
        <source>查看原消息</source>
        <translation>View Original Message</translation>
    </message>
</context>
<context>
    <name>tessarin::FavoriteNoteEditor</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>编辑收藏</source>
        <translation>Edit Favorite</translation>
    </message>
    <message>
        <source>写笔记</source>
        <translation>New Note</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>笔记标题</source>
        <translation>Note title</translation>
    </message>
    <message>
        <source>笔记正文</source>
        <translation>Note text</translation>
    </message>
    <message>
        <source>保存中…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>保存失败：</source>
        <translation>Save failed: </translation>
    </message>
    <message>
        <source>放弃未保存的内容？</source>
        <translation>Discard unsaved changes?</translation>
    </message>
    <message>
        <source>放弃修改</source>
        <translation>Discard Changes</translation>
    </message>
    <message>
        <source>继续编辑</source>
        <translation>Keep Editing</translation>
    </message>
</context>
<context>
    <name>tessarin::FavoriteSendSheet</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>发送给朋友</source>
        <translation>Send to a Friend</translation>
    </message>
    <message>
        <source>搜索聊天</source>
        <translation>Search Chats</translation>
    </message>
    <message>
        <source>聊天</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>没有可选聊天</source>
        <translation>No chats to choose</translation>
    </message>
    <message>
        <source>发送中…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>发送失败：</source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>tessarin::FavoritesView</name>
    <message>
        <source>删除这条收藏？</source>
        <translation>Delete this favorite?</translation>
    </message>
    <message>
        <source>删除后无法恢复，聊天中的原消息会保留。</source>
        <translation>This cannot be undone. The original message stays in the chat.</translation>
    </message>
    <message>
        <source>删除收藏</source>
        <translation>Delete Favorite</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全部收藏</source>
        <translation>All Favorites</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>图片与视频</source>
        <translation>Images &amp; Videos</translation>
    </message>
    <message>
        <source>朋友圈</source>
        <translation>Moments</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>打开收藏：</source>
        <translation>Open favorite: </translation>
    </message>
    <message>
        <source>搜索收藏</source>
        <translation>Search favorites</translation>
    </message>
    <message>
        <source>清除收藏搜索</source>
        <translation>Clear favorites search</translation>
    </message>
    <message>
        <source>写笔记</source>
        <translation>New Note</translation>
    </message>
    <message>
        <source>返回收藏分类</source>
        <translation>Back to favorite kinds</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>暂无收藏</source>
        <translation>No favorites yet</translation>
    </message>
    <message>
        <source>没有找到相关收藏</source>
        <translation>No matching favorites</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message numerus="yes">
        <source>%n 项结果</source>
        <translation>
            <numerusform>%n result</numerusform>
            <numerusform>%n results</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项收藏</source>
        <translation>
            <numerusform>%n favorite</numerusform>
            <numerusform>%n favorites</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tessarin::FilePreviewView</name>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>用其他应用打开</source>
        <translation>Open with Another App</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>文件无法预览</source>
        <translation>This file cannot be previewed</translation>
    </message>
    <message>
        <source>暂不支持预览此格式</source>
        <translation>Previewing this format is not supported yet</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>存储</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Add to Favorites</translation>
    </message>
    <message>
        <source>打开方式</source>
        <translation>Open With</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>打印…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>使用「%1」打开</source>
        <translation>Open with “%1”</translation>
    </message>
    <message>
        <source>以管理员身份运行时无法安全预览文档</source>
        <translation>Documents cannot be previewed safely while running as administrator</translation>
    </message>
    <message>
        <source>无法载入文档预览组件</source>
        <translation>The document viewer could not be loaded</translation>
    </message>
</context>
<context>
    <name>tessarin::FileTransferAssistantAvatar</name>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
</context>
<context>
    <name>tessarin::ForwardTargetWindow</name>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>搜索聊天</source>
        <translation>Search Chats</translation>
    </message>
    <message>
        <source>聊天</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>已选择</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>Not selected</translation>
    </message>
    <message>
        <source>发送中…</source>
        <translation>Sending…</translation>
    </message>
</context>
<context>
    <name>tessarin::GeneralSettingsView</name>
    <message>
        <source>界面与显示</source>
        <translation>Interface &amp; Display</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>系统菜单在重新打开应用后更新。</source>
        <translation>The menus change after the app is reopened.</translation>
    </message>
    <message>
        <source>字体大小</source>
        <translation>Font Size</translation>
    </message>
    <message>
        <source>调整聊天文字和消息输入框的字号。</source>
        <translation>Sets the size of chat text and the message box.</translation>
    </message>
    <message>
        <source>字体预览：你好，Tessarin。</source>
        <translation>Preview: Hello, Tessarin.</translation>
    </message>
    <message>
        <source>翻译目标语言</source>
        <translation>Translation Target Language</translation>
    </message>
    <message>
        <source>将文字翻译为</source>
        <translation>Translate Text Into</translation>
    </message>
    <message>
        <source>翻译在本机进行，首次使用可能需要下载系统语言包。</source>
        <translation>Translation runs on this computer; the first use may need a system language pack.</translation>
    </message>
    <message>
        <source>自动翻译聊天中收到的消息</source>
        <translation>Translate Received Messages Automatically</translation>
    </message>
    <message>
        <source>显示译文并保留原文，不会自动发送译文。</source>
        <translation>Shows the translation beside the original; translations are never sent.</translation>
    </message>
    <message>
        <source>管理语言包</source>
        <translation>Manage Language Packs</translation>
    </message>
    <message>
        <source>系统翻译语言包</source>
        <translation>System Translation Language Packs</translation>
    </message>
    <message>
        <source>聊天字体大小</source>
        <translation>Chat font size</translation>
    </message>
    <message>
        <source>小</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>大</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Features</translation>
    </message>
    <message>
        <source>聊天中的语音消息自动转成文字</source>
        <translation>Transcribe Voice Messages Automatically</translation>
    </message>
    <message>
        <source>仅使用支持的本机语音识别语言。</source>
        <translation>Uses only the speech recognition languages this computer supports.</translation>
    </message>
    <message>
        <source>语音识别语言</source>
        <translation>Speech Recognition Language</translation>
    </message>
    <message>
        <source>以只读方式打开聊天中的文件</source>
        <translation>Open Chat Files Read-Only</translation>
    </message>
    <message>
        <source>外部应用打开独立的只读副本，保护聊天和收藏中的原文件。</source>
        <translation>Other apps open a separate read-only copy, so the originals in chats and favorites stay intact.</translation>
    </message>
    <message>
        <source>使用系统默认浏览器打开第三方网页</source>
        <translation>Open Third-Party Pages in the Default Browser</translation>
    </message>
    <message>
        <source>点击截图按钮时保留当前窗口</source>
        <translation>Keep the Current Window When Clicking the Screenshot Button</translation>
    </message>
    <message>
        <source>语音识别权限</source>
        <translation>Speech Recognition Permission</translation>
    </message>
    <message>
        <source>请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。</source>
        <translation>Allow Tessarin under Privacy &amp; Security → Speech Recognition in the system settings.</translation>
    </message>
</context>
<context>
    <name>tessarin::GroupInfoPanel</name>
    <message>
        <source>聊天信息</source>
        <translation>Chat Info</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>群状态异常：成员变更记录校验不通过。在恢复之前请勿发送敏感内容。</source>
        <translation>Group problem: the member change records failed verification. Don&apos;t send anything sensitive until this is fixed.</translation>
    </message>
    <message>
        <source>群聊名称</source>
        <translation>Group Name</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>修改群名</source>
        <translation>Rename Group</translation>
    </message>
    <message>
        <source>群主</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>你已不在此群聊中</source>
        <translation>You are no longer in this group</translation>
    </message>
    <message>
        <source>当前版本暂不支持群主转让或解散，群主暂时无法退出。</source>
        <translation>This version can&apos;t transfer or disband a group yet, so the owner can&apos;t leave for now.</translation>
    </message>
    <message>
        <source>退出群聊</source>
        <translation>Leave Group</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>移除群成员？</source>
        <translation>Remove Group Member?</translation>
    </message>
    <message>
        <source>将“%1”移出群聊，对方将不再接收新的群消息。</source>
        <translation>Remove “%1” from the group? They will no longer receive new group messages.</translation>
    </message>
    <message>
        <source>移除成员</source>
        <translation>Remove Members</translation>
    </message>
    <message>
        <source>退出群聊？</source>
        <translation>Leave Group?</translation>
    </message>
    <message>
        <source>退出后将不再接收群消息。已收到的历史消息保留在本机；你发过的消息仍保留在其他成员的聊天记录中。</source>
        <translation>You&apos;ll stop receiving group messages. History already received stays on this device; messages you sent stay in other members&apos; history.</translation>
    </message>
    <message>
        <source>群成员（%1）</source>
        <translation>Group Members (%1)</translation>
    </message>
    <message>
        <source>%1（我）</source>
        <translation>%1 (Me)</translation>
    </message>
</context>
<context>
    <name>tessarin::HoverScrollThumb</name>
    <message>
        <source>滚动条</source>
        <translation>Scroll bar</translation>
    </message>
</context>
<context>
    <name>tessarin::HoverScrollView</name>
    <message>
        <source>滚动条</source>
        <translation>Scroll bar</translation>
    </message>
</context>
<context>
    <name>tessarin::ImageAttachmentBubble</name>
    <message>
        <source>[图片]
%1</source>
        <translation>[Image]
%1</translation>
    </message>
    <message>
        <source>图片预览失败</source>
        <translation>Image preview failed</translation>
    </message>
    <message>
        <source>重试预览</source>
        <translation>Retry preview</translation>
    </message>
    <message>
        <source>本机图片不可用，重新下载</source>
        <translation>Image not available on this computer, download again</translation>
    </message>
    <message>
        <source>图片 %1，点击打开</source>
        <translation>Image %1, click to open</translation>
    </message>
    <message>
        <source>正在载入图片预览</source>
        <translation>Loading image preview</translation>
    </message>
</context>
<context>
    <name>tessarin::LifecycleDelegate</name>
    <message>
        <source>暂时无法退出</source>
        <translation>Cannot Quit Yet</translation>
    </message>
    <message>
        <source>聊天数据库尚未关闭，请稍后再试。</source>
        <translation>The chat database is not closed yet. Please try again later.</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessarin::LinkDeviceSheet</name>
    <message>
        <source>设备扫码链接</source>
        <translation>Link a Device by QR Code</translation>
    </message>
    <message>
        <source>数字相同，确认</source>
        <translation>Numbers Match, Confirm</translation>
    </message>
    <message>
        <source>确认码 </source>
        <translation>Confirmation code </translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>请选择本机的角色</source>
        <translation>Choose this device&apos;s role</translation>
    </message>
    <message>
        <source>这是新设备，我要登录</source>
        <translation>This is a new device; I want to log in</translation>
    </message>
    <message>
        <source>这是已登录设备，授权另一台设备</source>
        <translation>This is a signed-in device; authorize another device</translation>
    </message>
    <message>
        <source>本机平台：%1</source>
        <translation>This device&apos;s platform: %1</translation>
    </message>
    <message>
        <source>等待已登录设备扫码</source>
        <translation>Waiting for the signed-in device to scan</translation>
    </message>
    <message>
        <source>设备链接二维码</source>
        <translation>Device link QR code</translation>
    </message>
    <message>
        <source>在已登录的设备上打开 Tessarin 扫描上方二维码</source>
        <translation>Open Tessarin on a signed-in device and scan the QR code above</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy Link</translation>
    </message>
    <message>
        <source>扫描新设备上的二维码</source>
        <translation>Scan the QR code on the new device</translation>
    </message>
    <message>
        <source>手动粘贴链接</source>
        <translation>Paste Link Manually</translation>
    </message>
    <message>
        <source>新设备的链接串</source>
        <translation>New device&apos;s link</translation>
    </message>
    <message>
        <source>使用粘贴的链接</source>
        <translation>Use Pasted Link</translation>
    </message>
    <message>
        <source>&lt;b&gt;请核对两台设备屏幕上的数字完全相同&lt;/b&gt;，一致后请在两台设备上分别点击确认。不一致说明有人在中间冒充，请立即取消。</source>
        <translation>&lt;b&gt;Check that the numbers on both screens are exactly the same&lt;/b&gt;, then confirm on each device. If they differ, someone may be impersonating a device: cancel right away.</translation>
    </message>
    <message>
        <source>已登录设备正在扫码</source>
        <translation>The signed-in device is scanning</translation>
    </message>
    <message>
        <source>对方设备：%1</source>
        <translation>Their device: %1</translation>
    </message>
    <message>
        <source>请选择新设备类型</source>
        <translation>Choose the new device&apos;s type</translation>
    </message>
    <message>
        <source>已确认，等待另一台设备确认…</source>
        <translation>Confirmed. Waiting for the other device…</translation>
    </message>
    <message>
        <source>正在发送账号材料…</source>
        <translation>Sending account data…</translation>
    </message>
    <message>
        <source>正在导入聊天记录…</source>
        <translation>Importing chat history…</translation>
    </message>
    <message>
        <source>已发送账号材料</source>
        <translation>Account data sent</translation>
    </message>
    <message>
        <source>新设备导入完成后即可使用</source>
        <translation>The new device is ready once its import finishes</translation>
    </message>
    <message>
        <source>设备链接失败</source>
        <translation>Device link failed</translation>
    </message>
    <message>
        <source>正在等待确认码…</source>
        <translation>Waiting for the confirmation code…</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message numerus="yes">
        <source>已导入 %n 条消息</source>
        <translation>
            <numerusform>Imported %n message</numerusform>
            <numerusform>Imported %n messages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已发送 %n 条聊天记录</source>
        <translation>
            <numerusform>Sent %n message of history</numerusform>
            <numerusform>Sent %n messages of history</numerusform>
        </translation>
    </message>
    <message>
        <source>继续使用本机保留的聊天记录</source>
        <translation>Using the chat history kept on this device</translation>
    </message>
    <message>
        <source>其余聊天记录本机已保留，继续使用本机保留的聊天记录</source>
        <translation>The rest of the chat history was already on this device and stays in use</translation>
    </message>
</context>
<context>
    <name>tessarin::LockedAccountView</name>
    <message>
        <source>Tessarin 已锁定</source>
        <translation>Tessarin Is Locked</translation>
    </message>
    <message>
        <source>使用系统登录密码解锁。</source>
        <translation>Unlock with your system login password.</translation>
    </message>
    <message>
        <source>解锁</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>正在验证…</source>
        <translation>Verifying…</translation>
    </message>
    <message>
        <source>密码不起作用时，请本机管理员为你的系统账号设置或解锁登录密码，然后再点“解锁”。聊天记录一直保存在本机。</source>
        <translation>If the password does not work, ask this computer&apos;s administrator to set or unlock the login password of your system account, then press “Unlock” again. Your chats stay on this device.</translation>
    </message>
    <message>
        <source>密码不起作用时，请本机管理员为系统账号“%1”设置或解锁登录密码，然后再点“解锁”。聊天记录一直保存在本机。</source>
        <translation>If the password does not work, ask this computer&apos;s administrator to set or unlock the login password of the system account “%1”, then press “Unlock” again. Your chats stay on this device.</translation>
    </message>
</context>
<context>
    <name>tessarin::LoginPasswordDialog</name>
    <message>
        <source>系统登录密码</source>
        <translation>System login password</translation>
    </message>
    <message>
        <source>输入系统登录密码</source>
        <translation>Enter your system login password</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tessarin::MacMediaGalleryImagePane</name>
    <message>
        <source>缩略图</source>
        <translation>Image</translation>
    </message>
</context>
<context>
    <name>tessarin::MacMediaGalleryLoadingPage</name>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
</context>
<context>
    <name>tessarin::MacMediaGalleryToolbar</name>
    <message>
        <source>上一张</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一张</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>缩略图</source>
        <translation>Thumbnails</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>原始大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>用其他应用打开</source>
        <translation>Open with Another App</translation>
    </message>
    <message>
        <source>置顶</source>
        <translation>Pin</translation>
    </message>
    <message>
        <source>取消置顶</source>
        <translation>Unpin</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>识别文字</source>
        <translation>Recognise Text</translation>
    </message>
</context>
<context>
    <name>tessarin::MacMediaGalleryView</name>
    <message>
        <source>加载失败，点击重试</source>
        <translation>Failed to load. Click to retry</translation>
    </message>
    <message>
        <source>上一张</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一张</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>tessarin::MacSelectionExports</name>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>添加至邮件</source>
        <translation>Add to Email</translation>
    </message>
    <message>
        <source>保存到文件夹</source>
        <translation>Save to Folder</translation>
    </message>
    <message>
        <source>保存到图片</source>
        <translation>Save to Pictures</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>部分附件尚未下载，已跳过</source>
        <translation>Some attachments haven&apos;t been downloaded and were skipped</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>聊天记录.txt</source>
        <translation>Chat History.txt</translation>
    </message>
    <message>
        <source>所选消息里没有图片或视频</source>
        <translation>The selected messages contain no images or videos</translation>
    </message>
    <message>
        <source>附件太多，无法添加至邮件</source>
        <translation>Too many attachments to add to an email</translation>
    </message>
</context>
<context>
    <name>tessarin::MacSelectionToolbar</name>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
</context>
<context>
    <name>tessarin::MainWindow</name>
    <message>
        <source>无法启动</source>
        <translation>Unable to Start</translation>
    </message>
    <message>
        <source>检查更新…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>已是最新版本。</source>
        <translation>You are up to date.</translation>
    </message>
    <message>
        <source>暂时无法获取更新信息，请检查网络后重试。</source>
        <translation>Update information is unavailable right now. Check your network and try again.</translation>
    </message>
    <message>
        <source>有新版本可用，请从官方渠道下载安装。</source>
        <translation>A new version is available. Please download it from the official site.</translation>
    </message>
    <message>
        <source>退出 Tessarin</source>
        <translation>Quit Tessarin</translation>
    </message>
    <message>
        <source>性能监测</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>记录界面性能</source>
        <translation>Record UI Performance</translation>
    </message>
    <message>
        <source>显示性能日志</source>
        <translation>Show Performance Log</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
</context>
<context>
    <name>tessarin::MediaGalleryWindow</name>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
</context>
<context>
    <name>tessarin::MediaViewerEditor</name>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>椭圆</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>箭头</source>
        <translation>Arrow</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>马赛克</source>
        <translation>Mosaic</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>细</source>
        <translation>Thin</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>粗</source>
        <translation>Thick</translation>
    </message>
    <message>
        <source>编辑图片</source>
        <translation>Edit Picture</translation>
    </message>
    <message>
        <source>保存为副本</source>
        <translation>Saves as a copy</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>线条</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>图片生成失败，请重试</source>
        <translation>The picture could not be made. Please try again.</translation>
    </message>
    <message>
        <source>正在保存…</source>
        <translation>Saving…</translation>
    </message>
</context>
<context>
    <name>tessarin::MediaViewerImageLoader</name>
    <message>
        <source>找不到这个文件。</source>
        <translation>The file cannot be found.</translation>
    </message>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>无法复制文件：%1</source>
        <translation>Cannot copy the file: %1</translation>
    </message>
    <message>
        <source>无法建立临时文件夹。</source>
        <translation>Cannot create a temporary folder.</translation>
    </message>
</context>
<context>
    <name>tessarin::MediaViewerState</name>
    <message>
        <source>视频无法播放</source>
        <translation>The video cannot be played</translation>
    </message>
</context>
<context>
    <name>tessarin::MediaViewerWindow::Controller</name>
    <message>
        <source>图片与视频</source>
        <translation>Images and Videos</translation>
    </message>
</context>
<context>
    <name>tessarin::MentionPicker</name>
    <message>
        <source>已选择</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>没有匹配的成员</source>
        <translation>No matching members</translation>
    </message>
    <message>
        <source>提及成员</source>
        <translation>Mention a Member</translation>
    </message>
</context>
<context>
    <name>tessarin::MessageBubble</name>
    <message>
        <source>查看%1的资料</source>
        <translation>View %1&apos;s Profile</translation>
    </message>
    <message>
        <source>未知发送人</source>
        <translation>Unknown Sender</translation>
    </message>
    <message>
        <source>你撤回了一条消息</source>
        <translation>You recalled a message</translation>
    </message>
    <message>
        <source>%1撤回了一条消息</source>
        <translation>%1 recalled a message</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>%1，%2，%3</source>
        <translation>%1, %2, %3</translation>
    </message>
    <message>
        <source>[图片]</source>
        <translation>[Image]</translation>
    </message>
    <message>
        <source>[文件]</source>
        <translation>[File]</translation>
    </message>
    <message>
        <source>[语音]</source>
        <translation>[Voice]</translation>
    </message>
    <message>
        <source>撤回这条消息？</source>
        <translation>Recall this message?</translation>
    </message>
    <message>
        <source>对方的界面会隐藏这条消息，但无法保证对方没有看过或截过图</source>
        <translation>The message will be hidden for the other person, but they may already have seen it or taken a screenshot</translation>
    </message>
    <message>
        <source>撤回</source>
        <translation>Recall</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tessarin::MessageEditor</name>
    <message>
        <source>消息输入框</source>
        <translation>Message input</translation>
    </message>
</context>
<context>
    <name>tessarin::MessageReminderSheet</name>
    <message>
        <source>提醒</source>
        <translation>Remind Me</translation>
    </message>
    <message>
        <source>自定义时间</source>
        <translation>Custom Time</translation>
    </message>
    <message>
        <source>提醒时间</source>
        <translation>Reminder Time</translation>
    </message>
    <message>
        <source>在此时间提醒</source>
        <translation>Remind at This Time</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>30 分钟后</source>
        <translation>In 30 minutes</translation>
    </message>
    <message>
        <source>1 小时后</source>
        <translation>In 1 hour</translation>
    </message>
    <message>
        <source>今晚 20:00</source>
        <translation>Tonight at 20:00</translation>
    </message>
    <message>
        <source>明天 09:00</source>
        <translation>Tomorrow at 09:00</translation>
    </message>
    <message>
        <source>未获得通知权限，请在系统设置中允许 Tessarin 发送通知</source>
        <translation>Notifications aren&apos;t allowed. Allow Tessarin to send notifications in System Settings</translation>
    </message>
    <message>
        <source>消息提醒</source>
        <translation>Message Reminder</translation>
    </message>
    <message>
        <source>提醒保存在本机：Tessarin 未运行时到期的提醒，会在下次打开时送达。</source>
        <translation>Reminders are kept on this device: one that comes due while Tessarin is closed comes up the next time it opens.</translation>
    </message>
</context>
<context>
    <name>tessarin::MessageSendFooter</name>
    <message>
        <source>重试发送</source>
        <translation>Resend</translation>
    </message>
    <message>
        <source>发送中…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Failed to send</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>tessarin::MessageTranslationView</name>
    <message>
        <source>首次翻译需要系统语言包。</source>
        <translation>The first translation needs a system language pack.</translation>
    </message>
    <message>
        <source>系统暂不支持这两种语言之间的翻译。</source>
        <translation>The system can&apos;t translate between these languages yet.</translation>
    </message>
    <message>
        <source>原文已是目标语言</source>
        <translation>The original is already in the target language</translation>
    </message>
    <message>
        <source>下载语言包并翻译</source>
        <translation>Download Language Pack and Translate</translation>
    </message>
    <message>
        <source>重试翻译</source>
        <translation>Retry Translation</translation>
    </message>
    <message>
        <source>译文</source>
        <translation>Translation</translation>
    </message>
</context>
<context>
    <name>tessarin::MicrophoneModeMonitor</name>
    <message>
        <source>宽频谱</source>
        <translation>Wide Spectrum</translation>
    </message>
    <message>
        <source>语音突显</source>
        <translation>Voice Isolation</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentActivityList</name>
    <message>
        <source>赞了你</source>
        <translation>liked your post</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentActivityPopover</name>
    <message>
        <source>全部互动消息</source>
        <translation>All interactions</translation>
    </message>
    <message>
        <source>暂无互动消息</source>
        <translation>No interactions yet</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentAudienceChosenList</name>
    <message>
        <source>移除%1</source>
        <translation>Remove %1</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentAudienceFriendsSheet</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>选择朋友</source>
        <translation>Choose Friends</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentAudienceSheet</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>谁可以看</source>
        <translation>Who can see</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentCell</name>
    <message>
        <source>图片加载失败，点按重试</source>
        <translation>Picture failed to load, click to retry</translation>
    </message>
    <message>
        <source>图片正在下载</source>
        <translation>Picture downloading</translation>
    </message>
    <message>
        <source>查看第%1张图片</source>
        <translation>View picture %1</translation>
    </message>
    <message>
        <source>点按重试</source>
        <translation>Click to retry</translation>
    </message>
    <message>
        <source>图片加载失败</source>
        <translation>Picture failed to load</translation>
    </message>
    <message>
        <source>重试中…</source>
        <translation>Retrying…</translation>
    </message>
    <message>
        <source>待验证</source>
        <translation>Unverified</translation>
    </message>
    <message>
        <source>查看动态详情</source>
        <translation>View post details</translation>
    </message>
    <message>
        <source>评论这条动态</source>
        <translation>Comment on this post</translation>
    </message>
    <message>
        <source>动态签名验证失败</source>
        <translation>Post signature verification failed</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>赞</source>
        <translation>Like</translation>
    </message>
    <message>
        <source>评论</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>赞或评论</source>
        <translation>Like or comment</translation>
    </message>
    <message>
        <source>删除这条朋友圈</source>
        <translation>Delete this post</translation>
    </message>
    <message>
        <source>查看这条动态的详情</source>
        <translation>View this post&apos;s details</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>回复</source>
        <translation>replied to</translation>
    </message>
    <message>
        <source>管理这条评论</source>
        <translation>Manage this comment</translation>
    </message>
    <message>
        <source>回复这条评论</source>
        <translation>Reply to this comment</translation>
    </message>
    <message>
        <source>动态作者还没有上线确认这条评论的来源</source>
        <translation>The post&apos;s author has not yet come online to confirm where this comment came from</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentCellController</name>
    <message>
        <source>删除这条朋友圈？</source>
        <translation>Delete this post?</translation>
    </message>
    <message>
        <source>删除后，这条动态及其赞和评论将从朋友圈中移除。</source>
        <translation>The post, its likes and its comments will be removed from Moments.</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除失败，请重试。</source>
        <translation>Deletion failed, please try again.</translation>
    </message>
    <message>
        <source>评论发送失败，请重试</source>
        <translation>Comment failed to send, please try again</translation>
    </message>
    <message>
        <source>请检查网络后重试。评论内容仍然保留。</source>
        <translation>Check your network and try again. The comment has been kept.</translation>
    </message>
    <message>
        <source>评论删除失败</source>
        <translation>Couldn&apos;t delete comment</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentCommentBar</name>
    <message>
        <source>评论</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>回复 %1:</source>
        <translation>Reply to %1:</translation>
    </message>
    <message>
        <source>插入表情</source>
        <translation>Insert emoji</translation>
    </message>
    <message>
        <source>发送中…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentCommentManagePopover</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentComposer</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发表</source>
        <translation>Post</translation>
    </message>
    <message>
        <source>这一刻的想法...</source>
        <translation>What&apos;s on your mind...</translation>
    </message>
    <message>
        <source>动态正文</source>
        <translation>Post text</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>谁可以看</source>
        <translation>Who can see</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>正在发表朋友圈</source>
        <translation>Posting to Moments</translation>
    </message>
    <message>
        <source>正在发表…</source>
        <translation>Posting…</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentComposerFlow</name>
    <message>
        <source>请选择最多 9 张图片或 1 个视频</source>
        <translation>Choose up to 9 photos or 1 video</translation>
    </message>
    <message>
        <source>不能同时选择图片或视频</source>
        <translation>Photos and a video can&apos;t be chosen together</translation>
    </message>
    <message>
        <source>图片导入失败：</source>
        <translation>Photo import failed: </translation>
    </message>
    <message>
        <source>视频导入失败：</source>
        <translation>Video import failed: </translation>
    </message>
    <message>
        <source>视频草稿清理失败：</source>
        <translation>Could not clean up the video draft: </translation>
    </message>
    <message>
        <source>移除图片失败：</source>
        <translation>Could not remove the photo: </translation>
    </message>
    <message>
        <source>视频移除失败：</source>
        <translation>Could not remove the video: </translation>
    </message>
    <message>
        <source>草稿附件清理失败：</source>
        <translation>Could not clean up the draft attachments: </translation>
    </message>
    <message>
        <source>草稿清理失败</source>
        <translation>Could not clean up the draft</translation>
    </message>
    <message>
        <source>正在导入视频并生成封面…</source>
        <translation>Importing the video and making its cover…</translation>
    </message>
    <message>
        <source>正在导入图片…</source>
        <translation>Importing photos…</translation>
    </message>
    <message>
        <source>未能读取标题，可继续手动填写</source>
        <translation>Couldn&apos;t read the title; you can type one</translation>
    </message>
    <message>
        <source>已读取网页标题</source>
        <translation>Page title read</translation>
    </message>
    <message>
        <source>标题已读取，已保留你手动编辑的内容</source>
        <translation>Title read; your own edit was kept</translation>
    </message>
    <message>
        <source>发表失败，请重试</source>
        <translation>Posting failed, please try again</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>图片和视频</source>
        <translation>Images and Videos</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentComposerLinkEditor</name>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>链接地址</source>
        <translation>Link address</translation>
    </message>
    <message>
        <source>标题（可选）</source>
        <translation>Title (optional)</translation>
    </message>
    <message>
        <source>链接标题</source>
        <translation>Link title</translation>
    </message>
    <message>
        <source>请输入有效的 HTTP 或 HTTPS 链接</source>
        <translation>Enter a valid HTTP or HTTPS link</translation>
    </message>
    <message>
        <source>标题最多512字</source>
        <translation>The title can have at most 512 characters</translation>
    </message>
    <message>
        <source>读取中…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>读取标题</source>
        <translation>Read title</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentCoverFlow</name>
    <message>
        <source>封面读取失败：</source>
        <translation>Could not read the cover: </translation>
    </message>
    <message>
        <source>无法写入临时文件</source>
        <translation>The temporary file could not be written</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentDetailView</name>
    <message>
        <source>动态详情</source>
        <translation>Post details</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>动态详情滚动条</source>
        <translation>Post details scroll bar</translation>
    </message>
    <message>
        <source>正在加载动态…</source>
        <translation>Loading post…</translation>
    </message>
    <message>
        <source>这条动态已删除</source>
        <translation>This post was deleted</translation>
    </message>
    <message>
        <source>动态不存在或暂不可用</source>
        <translation>Post not found or unavailable</translation>
    </message>
    <message>
        <source>这条动态已从朋友圈中移除。</source>
        <translation>This post has been removed from Moments.</translation>
    </message>
    <message>
        <source>这条动态可能已删除，或尚未同步到此电脑。</source>
        <translation>This post may have been deleted, or has not synced to this computer yet.</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentFavoriteDetailContent</name>
    <message>
        <source>正在读取收藏…</source>
        <translation>Reading the favorite…</translation>
    </message>
    <message>
        <source>收藏副本不可用</source>
        <translation>No saved copy is available</translation>
    </message>
    <message>
        <source>收藏副本读取失败</source>
        <translation>The saved copy could not be read</translation>
    </message>
    <message>
        <source>查看收藏的视频</source>
        <translation>View saved video</translation>
    </message>
    <message>
        <source>查看收藏的图片</source>
        <translation>View saved picture</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentImagePreview</name>
    <message>
        <source>在独立窗口打开</source>
        <translation>Open in Separate Window</translation>
    </message>
    <message>
        <source>关闭预览</source>
        <translation>Close Preview</translation>
    </message>
    <message>
        <source>正在载入…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>图片预览</source>
        <translation>Image Preview</translation>
    </message>
    <message>
        <source>暂无可预览内容</source>
        <translation>Nothing to Preview</translation>
    </message>
    <message>
        <source>上一项</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一项</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>适合窗口</source>
        <translation>Fit to Window</translation>
    </message>
    <message>
        <source>向右旋转</source>
        <translation>Rotate Right</translation>
    </message>
    <message>
        <source>更多操作</source>
        <translation>More Actions</translation>
    </message>
    <message>
        <source>图片与视频</source>
        <translation>Images and Videos</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentImagePreviewActions</name>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>提取文字</source>
        <translation>Extract Text</translation>
    </message>
    <message>
        <source>打印…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>复制图片</source>
        <translation>Copy Image</translation>
    </message>
    <message>
        <source>复制视频文件</source>
        <translation>Copy Video File</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
    <message>
        <source>用默认查看器打开</source>
        <translation>Open in Default Viewer</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>操作未完成</source>
        <translation>The Action Did Not Complete</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>已收藏</source>
        <translation>Added to Favorites</translation>
    </message>
    <message>
        <source>收藏失败，请重试</source>
        <translation>Could not add to favorites, please try again</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentKeepDraftDialog</name>
    <message>
        <source>不保留</source>
        <translation>Don&apos;t keep</translation>
    </message>
    <message>
        <source>保留</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>将此次编辑保留?</source>
        <translation>Keep this draft?</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentLinkPreview</name>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>在浏览器中打开</source>
        <translation>Open in Browser</translation>
    </message>
    <message>
        <source>关闭链接预览</source>
        <translation>Close Link Preview</translation>
    </message>
    <message>
        <source>页面无法打开</source>
        <translation>Page Cannot Be Opened</translation>
    </message>
    <message>
        <source>请检查网络后点击刷新。</source>
        <translation>Check your network, then click Refresh.</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>页面加载失败，请重试。</source>
        <translation>The page failed to load. Please try again.</translation>
    </message>
    <message>
        <source>无法载入网页组件。</source>
        <translation>The web page viewer could not be loaded.</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
    <message>
        <source>已收藏</source>
        <translation>Added to Favorites</translation>
    </message>
    <message>
        <source>收藏失败</source>
        <translation>Could Not Add to Favorites</translation>
    </message>
    <message>
        <source>收藏中…</source>
        <translation>Saving…</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentMediaForwardView</name>
    <message>
        <source>转发会话列表</source>
        <translation>Chats to forward to</translation>
    </message>
    <message>
        <source>部分发送失败，请重试。已成功发送的聊天不会重复发送。</source>
        <translation>Some sends failed. Please try again. Chats that already received it won&apos;t get it twice.</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentsCoverHeader</name>
    <message>
        <source>默认封面</source>
        <translation>Default cover</translation>
    </message>
    <message>
        <source>换封面</source>
        <translation>Change Cover</translation>
    </message>
    <message>
        <source>收起封面</source>
        <translation>Collapse cover</translation>
    </message>
    <message>
        <source>展开封面</source>
        <translation>Expand cover</translation>
    </message>
    <message>
        <source>自定义封面</source>
        <translation>Custom cover</translation>
    </message>
    <message>
        <source>点击更换封面</source>
        <translation>Click to change the cover</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentsFeedList</name>
    <message>
        <source>收藏中…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorite</translation>
    </message>
</context>
<context>
    <name>tessarin::MomentsView</name>
    <message>
        <source>朋友圈滚动条</source>
        <translation>Moments scroll bar</translation>
    </message>
    <message>
        <source>还没有动态</source>
        <translation>No posts yet</translation>
    </message>
    <message>
        <source>发表朋友圈</source>
        <translation>Post to Moments</translation>
    </message>
    <message>
        <source>正在加载朋友圈…</source>
        <translation>Loading Moments…</translation>
    </message>
    <message>
        <source>加载更多</source>
        <translation>Load more</translation>
    </message>
    <message>
        <source>加载更早的朋友圈动态</source>
        <translation>Load earlier posts</translation>
    </message>
    <message>
        <source>正在加载更多…</source>
        <translation>Loading more…</translation>
    </message>
    <message>
        <source>返回发现</source>
        <translation>Back to Discover</translation>
    </message>
    <message>
        <source>朋友圈</source>
        <translation>Moments</translation>
    </message>
    <message>
        <source>刷新朋友圈</source>
        <translation>Refresh Moments</translation>
    </message>
    <message>
        <source>全部互动消息</source>
        <translation>All interactions</translation>
    </message>
    <message>
        <source>全部互动消息，有未读</source>
        <translation>All interactions, unread</translation>
    </message>
</context>
<context>
    <name>tessarin::NativeChatTimeline</name>
    <message>
        <source>聊天记录滚动条</source>
        <translation>Chat history scroll bar</translation>
    </message>
</context>
<context>
    <name>tessarin::NativeVideoPlayer</name>
    <message>
        <source>播放进度</source>
        <translation>Playback Position</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
</context>
<context>
    <name>tessarin::NavigationRail</name>
    <message>
        <source>个人信息</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>连接中…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>朋友圈有新提醒</source>
        <translation>New moments notifications</translation>
    </message>
    <message>
        <source>聊天</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>通讯录</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>发现</source>
        <translation>Discover</translation>
    </message>
</context>
<context>
    <name>tessarin::NewConversationSheet</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>添加朋友</source>
        <translation>Add Friend</translation>
    </message>
    <message>
        <source>输入朋友的用户 ID。朋友可点击左上角头像复制。</source>
        <translation>Enter your friend&apos;s user ID. They can copy it by clicking their avatar at the top left.</translation>
    </message>
    <message>
        <source>32 位用户 ID</source>
        <translation>32-character user ID</translation>
    </message>
    <message>
        <source>不能添加自己为朋友</source>
        <translation>You can&apos;t add yourself as a friend</translation>
    </message>
    <message>
        <source>添加失败，请重试</source>
        <translation>Couldn&apos;t add. Try again</translation>
    </message>
</context>
<context>
    <name>tessarin::NewGroupSheet</name>
    <message>
        <source>已选择</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>Not selected</translation>
    </message>
    <message>
        <source>取消选择 %1</source>
        <translation>Deselect %1</translation>
    </message>
    <message>
        <source>搜索联系人</source>
        <translation>Search Contacts</translation>
    </message>
    <message>
        <source>一次最多选择 128 人。人数较多时，可能需要分批添加。</source>
        <translation>You can select up to 128 people at a time. Add larger numbers in batches.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>联系人</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>请从左侧选择联系人</source>
        <translation>Choose a contact on the left</translation>
    </message>
    <message>
        <source>新成员看不到加入之前的消息。</source>
        <translation>New members can&apos;t see messages from before they joined.</translation>
    </message>
    <message>
        <source>暂无可选联系人</source>
        <translation>No contacts to choose from</translation>
    </message>
    <message>
        <source>没有匹配的联系人</source>
        <translation>No matching contacts</translation>
    </message>
    <message>
        <source>确定（%1）</source>
        <translation>OK (%1)</translation>
    </message>
    <message>
        <source>发起群聊</source>
        <translation>New Group</translation>
    </message>
    <message>
        <source>添加成员</source>
        <translation>Add Members</translation>
    </message>
    <message numerus="yes">
        <source>已选择 %n 位联系人</source>
        <translation>
            <numerusform>%n contact selected</numerusform>
            <numerusform>%n contacts selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tessarin::NotificationSettingsView</name>
    <message>
        <source>Tessarin 打开时</source>
        <translation>While Tessarin Is Open</translation>
    </message>
    <message>
        <source>前往系统设置</source>
        <translation>Open System Settings</translation>
    </message>
    <message>
        <source>消息横幅</source>
        <translation>Message Banners</translation>
    </message>
    <message>
        <source>横幅样式与系统权限由桌面环境管理。</source>
        <translation>Banner style and permission are managed by the desktop environment.</translation>
    </message>
    <message>
        <source>新消息通知</source>
        <translation>New Message Notifications</translation>
    </message>
    <message>
        <source>通知显示消息详情</source>
        <translation>Show Message Details in Notifications</translation>
    </message>
    <message>
        <source>显示名称和消息内容</source>
        <translation>Show names and message content</translation>
    </message>
    <message>
        <source>仅显示朋友和群聊名称</source>
        <translation>Show only friend and group names</translation>
    </message>
    <message>
        <source>不显示名称和消息内容</source>
        <translation>Hide names and message content</translation>
    </message>
    <message>
        <source>新消息通知声音</source>
        <translation>New Message Sound</translation>
    </message>
    <message>
        <source>新消息提示音</source>
        <translation>New Message Tone</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>任务栏未读消息角标</source>
        <translation>Unread Badge in the Taskbar</translation>
    </message>
    <message>
        <source>发现页管理</source>
        <translation>Discover Page</translation>
    </message>
    <message>
        <source>朋友圈</source>
        <translation>Moments</translation>
    </message>
    <message>
        <source>有新动态或互动时，在发现页显示提醒。</source>
        <translation>Show a reminder on the Discover page when there are new posts or interactions.</translation>
    </message>
    <message>
        <source>朋友圈提醒</source>
        <translation>Moments Reminders</translation>
    </message>
    <message>
        <source>仅提醒朋友与我的互动</source>
        <translation>Only Remind Me of Interactions with Me</translation>
    </message>
    <message>
        <source>我发布的动态和对我的评论的回复仍会提醒。其他参与动态中的互动不显示发现提醒，仍可在朋友圈消息列表查看。</source>
        <translation>My own posts and replies to my comments still remind me. Other interactions on posts I took part in show no Discover reminder but stay in the Moments message list.</translation>
    </message>
</context>
<context>
    <name>tessarin::OnboardingView</name>
    <message>
        <source>端到端加密，服务器读不到你的消息</source>
        <translation>End-to-end encrypted: the server can&apos;t read your messages</translation>
    </message>
    <message>
        <source>2-32 个字符，限字母数字与下划线</source>
        <translation>2–32 characters: letters, digits and underscores</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>邀请码</source>
        <translation>Invite code</translation>
    </message>
    <message>
        <source>注册并登录</source>
        <translation>Register and Log In</translation>
    </message>
    <message>
        <source>正在注册</source>
        <translation>Registering</translation>
    </message>
    <message>
        <source>已有账号？用已登录的设备扫码登录</source>
        <translation>Have an account? Scan with a signed-in device to log in</translation>
    </message>
    <message>
        <source>注册会在本机生成一套密钥并只保存在钥匙串里。服务器只拿到公钥——它没有任何解密能力。</source>
        <translation>Registering creates a set of keys on this device and keeps them only in the keychain. The server gets only the public keys — it cannot decrypt anything.</translation>
    </message>
</context>
<context>
    <name>tessarin::OwnProfileDetailsView</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>账号与设备</source>
        <translation>Account and Devices</translation>
    </message>
    <message>
        <source>当前电脑 · %1</source>
        <translation>This computer · %1</translation>
    </message>
    <message>
        <source>我的用户 ID</source>
        <translation>My User ID</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>复制用户 ID</source>
        <translation>Copy User ID</translation>
    </message>
    <message>
        <source>我的设备</source>
        <translation>My Devices</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add Device</translation>
    </message>
    <message>
        <source>我的安全码指纹</source>
        <translation>My Safety Number Fingerprint</translation>
    </message>
</context>
<context>
    <name>tessarin::OwnProfileMomentsView</name>
    <message>
        <source>我的朋友圈</source>
        <translation>My Moments</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>我的朋友圈滚动条</source>
        <translation>My Moments scroll bar</translation>
    </message>
    <message>
        <source>加载更多</source>
        <translation>Load more</translation>
    </message>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>暂无动态</source>
        <translation>No posts yet</translation>
    </message>
</context>
<context>
    <name>tessarin::PinnedImageController</name>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>存储为…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>截图保存失败</source>
        <translation>Couldn&apos;t save the screenshot</translation>
    </message>
    <message>
        <source>请检查保存位置是否可写，然后重试。</source>
        <translation>Check that the location can be written to, then try again.</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessarin::PinnedImageView</name>
    <message>
        <source>置顶截图，可拖动，双击关闭</source>
        <translation>Pinned screenshot. Drag to move, double-click to close.</translation>
    </message>
</context>
<context>
    <name>tessarin::PinnedPanel</name>
    <message>
        <source>置顶截图</source>
        <translation>Pinned Screenshot</translation>
    </message>
</context>
<context>
    <name>tessarin::PluginSettingsView</name>
    <message>
        <source>暂无已安装的插件</source>
        <translation>No plug-ins installed</translation>
    </message>
    <message>
        <source>当前使用 Tessarin 内置的聊天、朋友圈、截图与语音消息功能。</source>
        <translation>Tessarin&apos;s built-in chats, moments, screenshots and voice messages are in use.</translation>
    </message>
</context>
<context>
    <name>tessarin::ProfileAvatarEditor</name>
    <message>
        <source>正在读取图片…</source>
        <translation>Reading the picture…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>头像缩放</source>
        <translation>Picture zoom</translation>
    </message>
    <message>
        <source>头像左右位置</source>
        <translation>Picture horizontal position</translation>
    </message>
    <message>
        <source>头像上下位置</source>
        <translation>Picture vertical position</translation>
    </message>
    <message>
        <source>头像保存失败，请重试</source>
        <translation>Could not save the profile picture. Please try again.</translation>
    </message>
</context>
<context>
    <name>tessarin::ProfileView</name>
    <message>
        <source>更换我的头像</source>
        <translation>Change my profile picture</translation>
    </message>
    <message>
        <source>更换头像</source>
        <translation>Change profile picture</translation>
    </message>
    <message>
        <source>尚未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>账号：%1</source>
        <translation>Account: %1</translation>
    </message>
    <message>
        <source>查看我的朋友圈</source>
        <translation>View my Moments</translation>
    </message>
    <message>
        <source>朋友圈</source>
        <translation>Moments</translation>
    </message>
    <message>
        <source>打开文件传输助手</source>
        <translation>Open File Transfer</translation>
    </message>
    <message>
        <source>文件传输助手</source>
        <translation>File Transfer</translation>
    </message>
    <message>
        <source>个人资料更多操作</source>
        <translation>More profile actions</translation>
    </message>
    <message>
        <source>复制我的用户 ID</source>
        <translation>Copy My User ID</translation>
    </message>
    <message>
        <source>账号与设备</source>
        <translation>Account and Devices</translation>
    </message>
    <message>
        <source>图片选择失败：%1</source>
        <translation>Could not choose the picture: %1</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
</context>
<context>
    <name>tessarin::QRCodeView</name>
    <message>
        <source>无法生成二维码，请复制链接</source>
        <translation>Couldn&apos;t create the QR code. Copy the link instead</translation>
    </message>
</context>
<context>
    <name>tessarin::QRScanner</name>
    <message>
        <source>正在启动摄像头…</source>
        <translation>Starting camera…</translation>
    </message>
    <message>
        <source>已识别二维码</source>
        <translation>QR code recognized</translation>
    </message>
    <message>
        <source>正在检查摄像头…</source>
        <translation>Checking camera…</translation>
    </message>
</context>
<context>
    <name>tessarin::QtCameraFrameSource</name>
    <message>
        <source>未找到摄像头，请在下方手动粘贴链接。</source>
        <translation>No camera found. Paste the link below instead.</translation>
    </message>
    <message>
        <source>摄像头中断或被占用，请在下方手动粘贴链接。</source>
        <translation>The camera stopped or is in use. Paste the link below instead.</translation>
    </message>
    <message>
        <source>无法打开摄像头，请在下方手动粘贴链接。</source>
        <translation>Couldn&apos;t open the camera. Paste the link below instead.</translation>
    </message>
</context>
<context>
    <name>tessarin::QuoteBlock</name>
    <message>
        <source>这条消息已撤回</source>
        <translation>This message was recalled</translation>
    </message>
    <message>
        <source>[语音通话]</source>
        <translation>[Voice Call]</translation>
    </message>
    <message>
        <source>查看原文，%1，%2</source>
        <translation>View original, %1, %2</translation>
    </message>
    <message>
        <source>无法定位原文</source>
        <translation>Couldn&apos;t find the original message</translation>
    </message>
    <message>
        <source>取消引用</source>
        <translation>Remove Quote</translation>
    </message>
    <message>
        <source>查看引用，%1，%2</source>
        <translation>View quote, %1, %2</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>正在回复… %1</source>
        <translation>Replying to %1…</translation>
    </message>
</context>
<context>
    <name>tessarin::QuotePreviewPopover</name>
    <message>
        <source>在聊天中定位</source>
        <translation>Show in Chat</translation>
    </message>
    <message>
        <source>无法定位原文</source>
        <translation>Couldn&apos;t find the original message</translation>
    </message>
</context>
<context>
    <name>tessarin::ReadAloudBar</name>
    <message>
        <source>正在朗读</source>
        <translation>Reading Aloud</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>tessarin::ReloginView</name>
    <message>
        <source>扫码登入</source>
        <translation>Scan to Log In</translation>
    </message>
    <message>
        <source>用已登录的设备扫描二维码，继续使用本机保留的聊天记录</source>
        <translation>Scan the QR code with a signed-in device to keep using the chat history on this device</translation>
    </message>
    <message>
        <source>显示二维码</source>
        <translation>Show QR Code</translation>
    </message>
    <message>
        <source>清除本机记录</source>
        <translation>Clear Local History</translation>
    </message>
    <message>
        <source>将永久删除本机保留的聊天记录，确定继续？</source>
        <translation>This permanently deletes the chat history kept on this device. Continue?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tessarin::RootView</name>
    <message>
        <source>无法启动</source>
        <translation>Unable to Start</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>正在载入…</source>
        <translation>Loading…</translation>
    </message>
</context>
<context>
    <name>tessarin::SafetyNumberView</name>
    <message>
        <source>安全码</source>
        <translation>Safety Number</translation>
    </message>
    <message>
        <source>与 %1 的安全码</source>
        <translation>Safety Number with %1</translation>
    </message>
    <message>
        <source>安全码已变更</source>
        <translation>Safety Number Changed</translation>
    </message>
    <message>
        <source>已验证</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>尚未验证</source>
        <translation>Not Verified</translation>
    </message>
    <message>
        <source>安全码 </source>
        <translation>Safety number </translation>
    </message>
    <message>
        <source>怎么核对</source>
        <translation>How to Compare</translation>
    </message>
    <message>
        <source>当面、或通过一条你确信没被篡改的渠道（比如当面打电话），让对方在同一个界面上念出他看到的数字。**两边显示的应当完全一致。**</source>
        <translation>In person, or over a channel you&apos;re sure hasn&apos;t been tampered with (such as a phone call), have them read out the numbers they see on this same screen. **Both sides should show exactly the same numbers.**</translation>
    </message>
    <message>
        <source>安全码变更可能只是对方重装了应用，也可能是有人在中间冒充。在核对清楚之前，请勿发送敏感内容。</source>
        <translation>A changed safety number may just mean they reinstalled the app, or that someone is impersonating them. Don&apos;t send anything sensitive until you&apos;ve checked.</translation>
    </message>
    <message>
        <source>标记为已验证</source>
        <translation>Mark as Verified</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tessarin::SafetyNumberWarning</name>
    <message>
        <source>核对安全码</source>
        <translation>Verify Safety Number</translation>
    </message>
    <message>
        <source>知道了</source>
        <translation>Got It</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotAnnotationCanvas</name>
    <message>
        <source>截图标注画布</source>
        <translation>Screenshot annotation canvas</translation>
    </message>
    <message>
        <source>截图标注文字，回车完成，Shift回车换行，Escape取消</source>
        <translation>Screenshot annotation text. Return to finish, Shift-Return for a new line, Escape to cancel</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotCaptureController</name>
    <message>
        <source>已有截图正在进行</source>
        <translation>A screenshot is already in progress</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotEditorController</name>
    <message>
        <source>请选择有效的截图范围。</source>
        <translation>Please select a valid screenshot area.</translation>
    </message>
    <message>
        <source>暂不支持滚动截图。</source>
        <translation>Scrolling screenshots aren&apos;t supported yet.</translation>
    </message>
    <message>
        <source>无法复制截图，请重试。</source>
        <translation>Couldn&apos;t copy the screenshot. Please try again.</translation>
    </message>
    <message>
        <source>保存失败：</source>
        <translation>Save failed: </translation>
    </message>
    <message>
        <source>无法生成截图：</source>
        <translation>Couldn&apos;t create the screenshot: </translation>
    </message>
    <message>
        <source>编辑长截图</source>
        <translation>Edit Long Screenshot</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotEditorToolbar</name>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>提取文字</source>
        <translation>Extract Text</translation>
    </message>
    <message>
        <source>滚动截图</source>
        <translation>Scrolling Screenshot</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做（Ctrl+Shift+Z）</source>
        <translation>Redo (Ctrl+Shift+Z)</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>复制（Ctrl+C）</source>
        <translation>Copy (Ctrl+C)</translation>
    </message>
    <message>
        <source>复制截图</source>
        <translation>Copy Screenshot</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save Image</translation>
    </message>
    <message>
        <source>置顶在桌面</source>
        <translation>Pin to Desktop</translation>
    </message>
    <message>
        <source>转发</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>拖动调整范围 · 方向键微调 · Enter完成</source>
        <translation>Drag to adjust · Arrow keys to nudge · Enter to finish</translation>
    </message>
    <message>
        <source>选择表情贴图</source>
        <translation>Choose Emoji Sticker</translation>
    </message>
    <message>
        <source>点击输入 · Shift回车换行</source>
        <translation>Click to type · Shift+Return for a new line</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>调整选区</source>
        <translation>Adjust Selection</translation>
    </message>
    <message>
        <source>选择标注</source>
        <translation>Select Annotation</translation>
    </message>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>椭圆</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>箭头</source>
        <translation>Arrow</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>荧光笔</source>
        <translation>Highlighter</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>马赛克</source>
        <translation>Mosaic</translation>
    </message>
    <message>
        <source>实心遮挡</source>
        <translation>Solid Cover</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotForwardRows</name>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>已选择</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>Not selected</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Failed to send</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotForwardSheet</name>
    <message>
        <source>截图无法读取</source>
        <translation>The screenshot can&apos;t be read</translation>
    </message>
    <message>
        <source>搜索会话</source>
        <translation>Search chats</translation>
    </message>
    <message>
        <source>搜索转发会话</source>
        <translation>Search chats to forward to</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>转发截图</source>
        <translation>Forward Screenshot</translation>
    </message>
    <message>
        <source>待转发的截图预览</source>
        <translation>Preview of the screenshot to forward</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>选择接收会话</source>
        <translation>Choose recipients</translation>
    </message>
    <message>
        <source>暂无可转发的会话</source>
        <translation>No chats to forward to</translation>
    </message>
    <message>
        <source>没有匹配的会话</source>
        <translation>No matching chats</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotLongImageReview</name>
    <message>
        <source>编辑长截图</source>
        <translation>Edit Long Screenshot</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotPreview</name>
    <message>
        <source>无法读取截图</source>
        <translation>Can&apos;t read the screenshot</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>复制失败，请重试</source>
        <translation>Copy failed. Please try again.</translation>
    </message>
    <message>
        <source>截图预览</source>
        <translation>Screenshot Preview</translation>
    </message>
    <message>
        <source>待发送的截图</source>
        <translation>Screenshot to send</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>发送中…</source>
        <translation>Sending…</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotResultPresenter</name>
    <message>
        <source>截图失败</source>
        <translation>Screenshot Failed</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotScrollingCapture</name>
    <message>
        <source>手动向下滚动，尽量保留前后画面的重叠区域。</source>
        <translation>Scroll down by hand, keeping part of the previous view in sight.</translation>
    </message>
    <message>
        <source>已拼接 %1 段 · %2 × %3</source>
        <translation>%1 parts stitched · %2 × %3</translation>
    </message>
    <message>
        <source>已达到长截图大小或段数上限。</source>
        <translation>The long screenshot has reached its size or part limit.</translation>
    </message>
    <message>
        <source>画面未变化，正在等待你继续向下滚动。</source>
        <translation>Nothing has changed. Waiting for you to scroll further down.</translation>
    </message>
    <message>
        <source>已接上新的内容，可继续向下滚动。</source>
        <translation>New content attached. You can keep scrolling down.</translation>
    </message>
    <message>
        <source>已暂停：</source>
        <translation>Paused: </translation>
    </message>
    <message>
        <source>正在整理长截图，请稍候…</source>
        <translation>Putting the long screenshot together…</translation>
    </message>
    <message>
        <source>最后一段未能接上。</source>
        <translation>The last part couldn&apos;t be attached. </translation>
    </message>
    <message>
        <source>保留已捕获部分</source>
        <translation>Keep What Was Captured</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>暂时无法采集画面，可以重试、保留已捕获部分或取消。</source>
        <translation>The screen can&apos;t be captured right now. You can try again, keep what was captured, or cancel.</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotSettingsView</name>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>截图设置</source>
        <translation>Screenshot Settings</translation>
    </message>
    <message>
        <source>截图时默认隐藏当前窗口</source>
        <translation>Hide the current window when taking a screenshot</translation>
    </message>
    <message>
        <source>开启后，点击截图按钮会先隐藏聊天窗口。截图结束或取消后会恢复窗口。</source>
        <translation>When on, the screenshot button hides the chat window first. The window comes back when the screenshot is finished or cancelled.</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotTextPane</name>
    <message>
        <source>复制</source>
        <translation>Copy </translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotTextState</name>
    <message>
        <source>正在识别文字…</source>
        <translation>Recognising text…</translation>
    </message>
    <message>
        <source>文字识别失败：</source>
        <translation>Text recognition failed: </translation>
    </message>
    <message>
        <source>未识别到文字，可以手动输入或重新识别</source>
        <translation>No text found; type it in or recognise again</translation>
    </message>
    <message>
        <source>文字已提取，可编辑后翻译</source>
        <translation>Text extracted; edit it, then translate</translation>
    </message>
    <message>
        <source>正在检查翻译语言…</source>
        <translation>Checking the translation languages…</translation>
    </message>
    <message>
        <source>无法确定翻译语言，请手动选择原文语言。</source>
        <translation>The language could not be determined; choose the source language by hand.</translation>
    </message>
    <message>
        <source>无法翻译这组语言。请检查原文语言；相同语言无需翻译。</source>
        <translation>These languages cannot be translated. Check the source language; the same language needs no translation.</translation>
    </message>
    <message>
        <source>正在翻译…</source>
        <translation>Translating…</translation>
    </message>
    <message>
        <source>需要下载语言包，请在系统提示中确认</source>
        <translation>Language packs need to be downloaded; confirm in the system prompt</translation>
    </message>
    <message>
        <source>翻译完成</source>
        <translation>Translation done</translation>
    </message>
    <message>
        <source>翻译未完成：</source>
        <translation>Translation not finished: </translation>
    </message>
    <message>
        <source>已停止，原图和现有文字已保留</source>
        <translation>Stopped; the picture and the text so far are kept</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotTextView</name>
    <message>
        <source>翻译</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>原文</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>译文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>重新识别</source>
        <translation>Recognise again</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotTextWindowController</name>
    <message>
        <source>截图翻译</source>
        <translation>Screenshot Translation</translation>
    </message>
    <message>
        <source>提取文字</source>
        <translation>Extract Text</translation>
    </message>
</context>
<context>
    <name>tessarin::ScreenshotWidthOption</name>
    <message>
        <source>线条粗细 %1</source>
        <translation>Line width %1</translation>
    </message>
</context>
<context>
    <name>tessarin::ScrollingCaptureHUD</name>
    <message>
        <source>滚动截图</source>
        <translation>Scrolling Screenshot</translation>
    </message>
    <message>
        <source>把鼠标移到截图区域内，手动向下滚动页面，结束后点击完成。</source>
        <translation>Move the pointer into the region and scroll the page down by hand, then click Done.</translation>
    </message>
    <message>
        <source>正在准备截图…</source>
        <translation>Getting ready to capture…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>继续采集</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
</context>
<context>
    <name>tessarin::SearchField</name>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>tessarin::SearchResultRow</name>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>tessarin::SearchResultsSection</name>
    <message>
        <source>正在搜索聊天记录…</source>
        <translation>Searching chat history…</translation>
    </message>
    <message>
        <source>聊天记录</source>
        <translation>Chat History</translation>
    </message>
</context>
<context>
    <name>tessarin::SectionPlaceholder</name>
    <message>
        <source>即将推出</source>
        <translation>Coming soon</translation>
    </message>
</context>
<context>
    <name>tessarin::SelectableMessageText</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>复制邮箱地址</source>
        <translation>Copy Email Address</translation>
    </message>
    <message>
        <source>复制链接地址</source>
        <translation>Copy Link Address</translation>
    </message>
    <message>
        <source>写邮件</source>
        <translation>Compose Email</translation>
    </message>
    <message>
        <source>用默认浏览器打开</source>
        <translation>Open in Default Browser</translation>
    </message>
</context>
<context>
    <name>tessarin::SelectionCheckbox</name>
    <message>
        <source>选择消息</source>
        <translation>Select Message</translation>
    </message>
</context>
<context>
    <name>tessarin::SettingsInfoSheet</name>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
</context>
<context>
    <name>tessarin::SettingsWindow</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>正在载入设置…</source>
        <translation>Loading settings…</translation>
    </message>
</context>
<context>
    <name>tessarin::ShortcutRecorderButton</name>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>按组合键…</source>
        <translation>Press a combination…</translation>
    </message>
</context>
<context>
    <name>tessarin::ShortcutSettingsView</name>
    <message>
        <source>Shift + Return 换行。</source>
        <translation>Shift + Return starts a new line.</translation>
    </message>
    <message>
        <source>Return 换行。</source>
        <translation>Return starts a new line.</translation>
    </message>
    <message>
        <source>发送消息</source>
        <translation>Send Message</translation>
    </message>
    <message>
        <source>Return ↵</source>
        <translation>Return ↵</translation>
    </message>
    <message>
        <source>Ctrl + Return</source>
        <translation>Ctrl + Return</translation>
    </message>
    <message>
        <source>发送语音消息</source>
        <translation>Send Voice Message</translation>
    </message>
    <message>
        <source>右 Alt</source>
        <translation>Right Alt</translation>
    </message>
    <message>
        <source>右 Ctrl</source>
        <translation>Right Ctrl</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>按住开始录音，松开发送；切走窗口时取消。</source>
        <translation>Hold to record, release to send; switching away cancels.</translation>
    </message>
    <message>
        <source>附加听写快捷键</source>
        <translation>Extra Dictation Shortcut</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>显示/隐藏窗口</source>
        <translation>Show/Hide Windows</translation>
    </message>
    <message>
        <source>窗口显隐控制范围</source>
        <translation>Windows the show/hide shortcut acts on</translation>
    </message>
    <message>
        <source>仅聊天相关窗口</source>
        <translation>Chat windows only</translation>
    </message>
    <message>
        <source>全部 Tessarin 窗口</source>
        <translation>All Tessarin windows</translation>
    </message>
    <message>
        <source>－ 控制范围</source>
        <translation>– Applies to</translation>
    </message>
    <message>
        <source>恢复默认设置</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>点击快捷键框后输入组合键；Backspace 清除，Esc 取消。</source>
        <translation>Click a shortcut box, then press the combination; Backspace clears, Esc cancels.</translation>
    </message>
    <message>
        <source>快捷键冲突</source>
        <translation>Shortcut Conflict</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>恢复默认快捷键？</source>
        <translation>Restore the default shortcuts?</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>tessarin::StackedImagePreview</name>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
</context>
<context>
    <name>tessarin::TranslationLanguagePackagesView</name>
    <message>
        <source>原文语言</source>
        <translation>Source Language</translation>
    </message>
    <message>
        <source>目标语言</source>
        <translation>Target Language</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>系统翻译语言包</source>
        <translation>System Translation Language Packs</translation>
    </message>
    <message>
        <source>语言包下载后可在本机翻译，无需上传聊天内容。</source>
        <translation>Once a language pack is downloaded, translation runs on this computer without uploading chat content.</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>语言包已安装，可在本机使用。</source>
        <translation>The language pack is installed and ready on this computer.</translation>
    </message>
    <message>
        <source>本机没有可用的翻译服务，语言包无法下载。</source>
        <translation>No translation service is available on this computer, so language packs can&apos;t be downloaded.</translation>
    </message>
    <message>
        <source>请选择不同的两种语言。</source>
        <translation>Choose two different languages.</translation>
    </message>
    <message>
        <source>这组语言尚需下载系统语言包。</source>
        <translation>This language pair needs a system language pack.</translation>
    </message>
    <message>
        <source>当前系统不支持这组语言。</source>
        <translation>This system doesn&apos;t support this language pair.</translation>
    </message>
    <message>
        <source>等待系统准备语言包…</source>
        <translation>Waiting for the system to prepare the language pack…</translation>
    </message>
    <message>
        <source>准备未完成：%1</source>
        <translation>Preparation didn&apos;t finish: %1</translation>
    </message>
    <message>
        <source>准备未完成，请重试。</source>
        <translation>Preparation didn&apos;t finish. Please try again.</translation>
    </message>
    <message>
        <source>语言包已就绪</source>
        <translation>Language Pack Ready</translation>
    </message>
    <message>
        <source>下载语言包</source>
        <translation>Download Language Pack</translation>
    </message>
</context>
<context>
    <name>tessarin::VoiceBubble</name>
    <message>
        <source>隐藏文字</source>
        <translation>Hide Text</translation>
    </message>
    <message>
        <source>转文字</source>
        <translation>Convert to Text</translation>
    </message>
    <message>
        <source>无法打开语音文件：</source>
        <translation>Couldn&apos;t open the voice file: </translation>
    </message>
    <message>
        <source>音频无法播放，请检查本地语音文件后重试。</source>
        <translation>The audio can&apos;t be played. Check the local voice file and try again.</translation>
    </message>
    <message>
        <source>无法播放语音</source>
        <translation>Cannot Play Voice Message</translation>
    </message>
    <message>
        <source>请重试。</source>
        <translation>Please try again.</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>正在下载，点击可重试下载</source>
        <translation>downloading, click to retry the download</translation>
    </message>
    <message>
        <source>尚未下载，点击下载</source>
        <translation>not downloaded, click to download</translation>
    </message>
    <message>
        <source>正在播放，点击暂停</source>
        <translation>playing, click to pause</translation>
    </message>
    <message>
        <source>已暂停，点击继续播放</source>
        <translation>paused, click to resume</translation>
    </message>
    <message>
        <source>已播放，点击重新播放</source>
        <translation>played, click to play again</translation>
    </message>
    <message>
        <source>未播放，点击播放</source>
        <translation>not played, click to play</translation>
    </message>
    <message>
        <source>，未读</source>
        <translation>, unread</translation>
    </message>
    <message>
        <source>语音 %1 秒，%2%3</source>
        <translation>Voice message, %1 s, %2%3</translation>
    </message>
</context>
<context>
    <name>tessarin::VoiceMessageControls</name>
    <message>
        <source>取消语音消息</source>
        <translation>Cancel voice message</translation>
    </message>
    <message>
        <source>取消录音，保留文字草稿</source>
        <translation>Cancel the recording and keep the text draft</translation>
    </message>
    <message>
        <source>结束录音并发送语音消息</source>
        <translation>Stop recording and send the voice message</translation>
    </message>
    <message>
        <source>正在开启麦克风</source>
        <translation>Opening the microphone</translation>
    </message>
    <message>
        <source>发送语音消息</source>
        <translation>Send voice message</translation>
    </message>
    <message>
        <source>正在开启麦克风…</source>
        <translation>Opening the microphone…</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>tessarin::VoiceRecorder</name>
    <message>
        <source>无法录音：没有麦克风权限</source>
        <translation>Cannot record: no microphone access</translation>
    </message>
    <message>
        <source>请在系统设置的「隐私与安全性 → 麦克风」中允许 Tessarin 使用麦克风。当前没有开始录音。</source>
        <translation>Allow Tessarin to use the microphone in the system settings under “Privacy &amp; Security → Microphone”. No recording was started.</translation>
    </message>
    <message>
        <source>去系统设置</source>
        <translation>Open System Settings</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>没有麦克风权限，请在系统设置中允许 Tessarin 使用麦克风。</source>
        <translation>No microphone access. Allow Tessarin to use the microphone in the system settings.</translation>
    </message>
    <message>
        <source>已有录音正在进行。</source>
        <translation>A recording is already in progress.</translation>
    </message>
    <message>
        <source>无法开始录音，请检查麦克风是否可用。</source>
        <translation>Cannot start recording. Check that the microphone is available.</translation>
    </message>
    <message>
        <source>录音已中断，这段语音无法播放，没有发送。请检查麦克风后重新录音。</source>
        <translation>The recording was interrupted and cannot be played, so it was not sent. Check the microphone and record again.</translation>
    </message>
</context>
<context>
    <name>tessarin::VoiceTranscriptionView</name>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>等待系统语音识别授权</source>
        <translation>Waiting for speech recognition permission</translation>
    </message>
    <message>
        <source>语音转文字</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>未识别到文字</source>
        <translation>No text recognized</translation>
    </message>
</context>
</TS>
