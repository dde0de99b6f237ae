<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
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
    <name>tessarin::ChatsSection</name>
    <message>
        <source>未选择聊天</source>
        <translation>No Chat Selected</translation>
    </message>
    <message>
        <source>聊天</source>
        <translation>Chats</translation>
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
        <translation>This device was removed from your account on another device and can no longer send or receive messages. Scan to sign in to the same account again and the history kept here will be restored.</translation>
    </message>
    <message>
        <source>正在处理…</source>
        <translation>Working…</translation>
    </message>
</context>
<context>
    <name>tessarin::DevicesPopover</name>
    <message>
        <source>电脑端 Tessarin</source>
        <translation>Tessarin for Computer</translation>
    </message>
    <message>
        <source>iPhone 端 Tessarin</source>
        <translation>Tessarin for iPhone</translation>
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
        <source>本机 · </source>
        <translation>This device · </translation>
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
        <source>离线 · 最近活跃 </source>
        <translation>Offline · Last active </translation>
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
        <source>退出登录失败：</source>
        <translation>Sign-out failed: </translation>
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
        <source>设备 ID · </source>
        <translation>Device ID · </translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This device</translation>
    </message>
    <message>
        <source>退出 </source>
        <translation>Sign out </translation>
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
    <name>tessarin::MainWindow</name>
    <message>
        <source>无法启动</source>
        <translation>Unable to Start</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>设置窗口即将推出。</source>
        <translation>The settings window is coming soon.</translation>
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
</context>
<context>
    <name>tessarin::NavigationRail</name>
    <message>
        <source>个人信息</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>发消息</source>
        <translation>Message Yourself</translation>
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
</context>
<context>
    <name>tessarin::RootView</name>
    <message>
        <source>欢迎使用 Tessarin</source>
        <translation>Welcome to Tessarin</translation>
    </message>
    <message>
        <source>注册新账号，或用已登录的设备扫码登录。</source>
        <translation>Register a new account, or sign in by scanning with a signed-in device.</translation>
    </message>
    <message>
        <source>重新登录</source>
        <translation>Sign In Again</translation>
    </message>
    <message>
        <source>本机保留了之前账号的聊天记录。</source>
        <translation>This computer keeps the chat history of the previous account.</translation>
    </message>
    <message>
        <source>已锁定</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>无法启动</source>
        <translation>Unable to Start</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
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
    <name>tessarin::AppPreferences</name>
    <message>
        <source>提示音 %1</source>
        <translation>Tone %1</translation>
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
    <name>tessarin::NavigationRail</name>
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
    <name>tessarin::RootView</name>
    <message>
        <source>正在载入…</source>
        <translation>Loading…</translation>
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
</TS>
