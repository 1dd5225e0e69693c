<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccountNotices</name>
    <message>
        <source>请输入正确的用户名</source>
        <translation>Please enter a valid user name</translation>
    </message>
    <message>
        <source>请输入正确的密码</source>
        <translation>Please enter a valid password</translation>
    </message>
    <message>
        <source>密码格式不正确</source>
        <translation>The password must be 6 to 30 characters long</translation>
    </message>
    <message>
        <source>两次密码输入不一致</source>
        <translation>The two passwords do not match</translation>
    </message>
    <message>
        <source>登录失败，请稍后重试</source>
        <translation>Login failed. Please try again later.</translation>
    </message>
    <message>
        <source>无法保存登录信息：%1</source>
        <translation>Cannot save the login details: %1</translation>
    </message>
    <message>
        <source>注册成功</source>
        <translation>Registration successful</translation>
    </message>
</context>
<context>
    <name>DesktopApplication</name>
    <message>
        <source>OrvaneIP 仍在运行</source>
        <translation>OrvaneIP is still running</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>VPN连接已断开</source>
        <translation>The VPN connection is down</translation>
    </message>
    <message>
        <source>连接意外断开，正在自动重新连接</source>
        <translation>The connection dropped; reconnecting automatically</translation>
    </message>
    <message>
        <source>连接意外断开</source>
        <translation>The connection dropped</translation>
    </message>
    <message>
        <source>账户已无剩余时间</source>
        <translation>The account has no time left</translation>
    </message>
    <message>
        <source>购买套餐后即可继续连接</source>
        <translation>Buy a package to connect again</translation>
    </message>
    <message>
        <source>IP已更换</source>
        <translation>IP address changed</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>当前IP：%1，归属地：%2 %3</source>
        <translation>Current IP: %1, location: %2 %3</translation>
    </message>
</context>
<context>
    <name>DesktopSettingsBlock</name>
    <message>
        <source>关闭窗口时收起到托盘</source>
        <translation>Keep running in the tray</translation>
    </message>
    <message>
        <source>启动时收起到托盘</source>
        <translation>Start in the tray</translation>
    </message>
    <message>
        <source>随桌面会话启动</source>
        <translation>Start with the desktop session</translation>
    </message>
    <message>
        <source>启动后自动连接（需记住密码）</source>
        <translation>Connect on start (saved password)</translation>
    </message>
    <message>
        <source>断线后自动重新连接</source>
        <translation>Reconnect after a drop</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>IP已更换</source>
        <translation>IP address changed</translation>
    </message>
    <message>
        <source>意外断开</source>
        <translation>Dropped</translation>
    </message>
    <message>
        <source>无剩余时间</source>
        <translation>No time left</translation>
    </message>
    <message>
        <source>设置未能保存</source>
        <translation>The setting could not be saved</translation>
    </message>
    <message>
        <source>无法设置开机启动</source>
        <translation>Could not turn on starting with the session</translation>
    </message>
    <message>
        <source>无法取消开机启动</source>
        <translation>Could not turn off starting with the session</translation>
    </message>
</context>
<context>
    <name>AlertSheet</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PhoneBindingDialog</name>
    <message>
        <source>请输入手机号</source>
        <translation>Enter your phone number</translation>
    </message>
    <message>
        <source>请输入图片验证码</source>
        <translation>Enter the image code</translation>
    </message>
    <message>
        <source>换一张</source>
        <translation>New image</translation>
    </message>
    <message>
        <source>请输入短信验证码</source>
        <translation>Enter the SMS code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>绑定</source>
        <translation>Bind</translation>
    </message>
    <message>
        <source>绑定手机</source>
        <translation>Bind phone</translation>
    </message>
    <message>
        <source>更换绑定</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>是否绑定手机号？
绑定后可用手机号找回账户</source>
        <translation>Bind a phone number?
It lets you recover your account</translation>
    </message>
    <message>
        <source>暂不绑定</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>请输入正确的手机号</source>
        <translation>Enter a valid phone number</translation>
    </message>
    <message>
        <source>请输入正确的验证码</source>
        <translation>Enter a valid code</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>PhoneBoundDialog</name>
    <message>
        <source>绑定成功</source>
        <translation>Phone bound</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CheckoutPage</name>
    <message>
        <source>确认订单</source>
        <translation>Confirm order</translation>
    </message>
    <message>
        <source>请选择套餐</source>
        <translation>Choose a package</translation>
    </message>
    <message>
        <source>充值账号</source>
        <translation>Account to top up</translation>
    </message>
    <message>
        <source>支付成功后时长自动到账</source>
        <translation>Time is added to your account as soon as the payment succeeds</translation>
    </message>
    <message>
        <source>优惠券</source>
        <translation>Coupon</translation>
    </message>
    <message>
        <source>使用优惠券</source>
        <translation>Use a coupon</translation>
    </message>
    <message>
        <source>请输入优惠码</source>
        <translation>Enter a coupon code</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>支付方式</source>
        <translation>Pay with</translation>
    </message>
    <message>
        <source>支付宝</source>
        <translation>Alipay</translation>
    </message>
    <message>
        <source>立减1元</source>
        <translation>¥1 off</translation>
    </message>
    <message>
        <source>微信支付</source>
        <translation>WeChat Pay</translation>
    </message>
    <message>
        <source>应付金额</source>
        <translation>Amount due</translation>
    </message>
    <message>
        <source>立即支付</source>
        <translation>Pay now</translation>
    </message>
    <message>
        <source>无法打开浏览器，请复制下面的地址，在浏览器中打开并完成支付：</source>
        <translation>No browser could be opened. Copy this address, open it in a browser and complete the payment:</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>已复制支付地址</source>
        <translation>Payment address copied</translation>
    </message>
    <message>
        <source>原价：</source>
        <translation>Regular price: </translation>
    </message>
    <message>
        <source>下单失败，请稍后重试</source>
        <translation>The order could not be placed. Please try again later.</translation>
    </message>
    <message>
        <source>获取支付二维码失败，请稍后重试</source>
        <translation>Could not get the payment QR code. Please try again later.</translation>
    </message>
</context>
<context>
    <name>ConnectionPage</name>
    <message>
        <source>登录已过期，请重新登录</source>
        <translation>Your login has expired. Please log in again.</translation>
    </message>
    <message>
        <source>连接已断开，等待网络恢复后重新连接</source>
        <translation>Disconnected; will reconnect when the network is back</translation>
    </message>
    <message>
        <source>连接已断开，%1秒后重新连接</source>
        <translation>Disconnected; reconnecting in %1 s</translation>
    </message>
    <message>
        <source>连接已断开，重新连接中…</source>
        <translation>Disconnected; reconnecting…</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>暂未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>连接中…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>一键换IP</source>
        <translation>Change IP</translation>
    </message>
    <message>
        <source>线路选择</source>
        <translation>Choose line</translation>
    </message>
    <message>
        <source>当前IP：%1，归属地：%2 %3</source>
        <translation>Current IP: %1, location: %2 %3</translation>
    </message>
</context>
<context>
    <name>LinePickerPane</name>
    <message>
        <source>按地区选择</source>
        <translation>By region</translation>
    </message>
    <message>
        <source>状态：连接断开</source>
        <translation>Status: disconnected</translation>
    </message>
    <message>
        <source>连接所选线路</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>请选择线路</source>
        <translation>Choose a line</translation>
    </message>
    <message>
        <source>状态：正在连接</source>
        <translation>Status: connecting</translation>
    </message>
    <message>
        <source>状态：已连接</source>
        <translation>Status: connected</translation>
    </message>
    <message>
        <source>状态：正在断开连接</source>
        <translation>Status: disconnecting</translation>
    </message>
    <message>
        <source>状态：连接不可用</source>
        <translation>Status: unavailable</translation>
    </message>
</context>
<context>
    <name>PhoneBindingOfferDialog</name>
    <message>
        <source>您的账户暂无剩余时长
绑定手机号，账户更安全</source>
        <translation>Your account has no time left
Bind a phone to protect it</translation>
    </message>
    <message>
        <source>绑定手机</source>
        <translation>Bind phone</translation>
    </message>
</context>
<context>
    <name>LineComplaintDialog</name>
    <message>
        <source>线路：</source>
        <translation>Line: </translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>连接速度过慢</source>
        <translation>Too slow</translation>
    </message>
    <message>
        <source>请描述遇到的问题</source>
        <translation>Describe the problem</translation>
    </message>
    <message>
        <source>看不清？点击换一张</source>
        <translation>Can&apos;t read it? Click for a new one</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>提交</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Enter your phone number</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the code</translation>
    </message>
    <message>
        <source>无法加载</source>
        <translation>Could not load</translation>
    </message>
    <message>
        <source>点击重试</source>
        <translation>Click to retry</translation>
    </message>
    <message>
        <source>请输入正确手机号</source>
        <translation>Enter a valid phone number</translation>
    </message>
    <message>
        <source>请选择吐槽标题</source>
        <translation>Choose what went wrong</translation>
    </message>
    <message>
        <source>请输入正确的手机号</source>
        <translation>Enter a valid phone number</translation>
    </message>
    <message>
        <source>吐槽成功</source>
        <translation>Complaint sent</translation>
    </message>
</context>
<context>
    <name>OrderHistoryPage</name>
    <message>
        <source>购买记录</source>
        <translation>Purchases</translation>
    </message>
    <message>
        <source>本月记录</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>上月记录</source>
        <translation>Last month</translation>
    </message>
    <message>
        <source>购买时间</source>
        <translation>Bought</translation>
    </message>
    <message>
        <source>金额（元）</source>
        <translation>Amount (¥)</translation>
    </message>
    <message>
        <source>订单号</source>
        <translation>Order no.</translation>
    </message>
    <message>
        <source>这个月还没有购买套餐</source>
        <translation>No packages bought this month</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>第 1 页</source>
        <translation>Page 1</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上个月没有购买套餐</source>
        <translation>No packages bought last month</translation>
    </message>
</context>
<context>
    <name>ConnectionSettingsPage</name>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>自动换IP（按周期断开并重新连接）</source>
        <translation>Change IP automatically on a cycle</translation>
    </message>
    <message>
        <source>换IP周期</source>
        <translation>Change cycle</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>周期为10到10000秒，保存后重新连接时生效</source>
        <translation>The cycle is 10 to 10000 seconds; it applies from the next reconnection after saving.</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>请输入10-10000之间的数字</source>
        <translation>Enter a number from 10 to 10000</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>PackageCatalogPage</name>
    <message>
        <source>月卡</source>
        <translation>Monthly</translation>
    </message>
    <message>
        <source>季卡</source>
        <translation>Quarterly</translation>
    </message>
    <message>
        <source>年卡</source>
        <translation>Yearly</translation>
    </message>
    <message>
        <source>套餐</source>
        <translation>Packages</translation>
    </message>
    <message>
        <source>正在获取套餐信息…</source>
        <translation>Loading packages…</translation>
    </message>
    <message>
        <source>上一个套餐</source>
        <translation>Previous package</translation>
    </message>
    <message>
        <source>下一个套餐</source>
        <translation>Next package</translation>
    </message>
    <message>
        <source>立即购买</source>
        <translation>Buy now</translation>
    </message>
    <message>
        <source>原价：</source>
        <translation>Regular price: </translation>
    </message>
</context>
<context>
    <name>AccountOverviewPage</name>
    <message>
        <source>Hi，</source>
        <translation>Hi, </translation>
    </message>
    <message>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>剩余时间（</source>
        <translation>Time left (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>剩余比例</source>
        <translation>Remaining</translation>
    </message>
    <message>
        <source>到期时间</source>
        <translation>Expires</translation>
    </message>
    <message>
        <source>绑定手机</source>
        <translation>Bind phone</translation>
    </message>
    <message>
        <source>购买记录</source>
        <translation>Purchases</translation>
    </message>
    <message>
        <source>最近订单</source>
        <translation>Recent orders</translation>
    </message>
    <message>
        <source>购买时长</source>
        <translation>Buy time</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>尚未购买套餐</source>
        <translation>No package bought yet</translation>
    </message>
    <message>
        <source>暂未绑定</source>
        <translation>Not bound</translation>
    </message>
    <message>
        <source>更换绑定</source>
        <translation>Change</translation>
    </message>
</context>
<context>
    <name>LineTableModel</name>
    <message>
        <source>尚未测量</source>
        <translation>Not measured yet</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>往返时间 %1 ms</source>
        <translation>Round trip %1 ms</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>延迟（无法测量）</source>
        <translation>Latency (unavailable)</translation>
    </message>
    <message>
        <source>延迟</source>
        <translation>Latency</translation>
    </message>
    <message>
        <source>负载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>无法打开 ICMP 套接字，延迟无法测量：%1。
本机的用户组不在 net.ipv4.ping_group_range 内；管理员可以这样允许：
sudo sysctl -w net.ipv4.ping_group_range=&quot;0 2147483647&quot;</source>
        <translation>Cannot open an ICMP socket, so latency cannot be measured: %1.
This user&apos;s group is outside net.ipv4.ping_group_range; an administrator can allow it with:
sudo sysctl -w net.ipv4.ping_group_range=&quot;0 2147483647&quot;</translation>
    </message>
    <message>
        <source>反馈</source>
        <translation>Report</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>您的用户名</source>
        <translation>Your user name</translation>
    </message>
    <message>
        <source>请输入6-30位字符</source>
        <translation>6 to 30 characters</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>忘记密码？</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>注册账号</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source> 微信扫码登录</source>
        <translation> Log in with WeChat</translation>
    </message>
    <message>
        <source>获取二维码失败</source>
        <translation>Could not get the QR code</translation>
    </message>
    <message>
        <source>微信扫码登录</source>
        <translation>Log in with WeChat</translation>
    </message>
    <message>
        <source>打开微信扫一扫</source>
        <translation>Scan with WeChat</translation>
    </message>
    <message>
        <source>登录信息不完整，请重试</source>
        <translation>The login answer was incomplete. Please try again.</translation>
    </message>
    <message>
        <source>扫码登录成功</source>
        <translation>Logged in with WeChat</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Logout</name>
    <message>
        <source>登录已过期，请重新登录</source>
        <translation>Your login has expired. Please log in again.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>换IP</source>
        <translation>Change IP</translation>
    </message>
    <message>
        <source>访问主页</source>
        <translation>Visit website</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>发现新版本请前往官网更新</source>
        <translation>A new version is available. Please update from the official website.</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>You have the latest version</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>购买</source>
        <translation>Buy</translation>
    </message>
    <message>
        <source>个人</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>NoTimeLeftDialog</name>
    <message>
        <source>您的剩余时长已用完
请充值后继续使用</source>
        <translation>You have no time left
Please top up to continue</translation>
    </message>
    <message>
        <source>去充值</source>
        <translation>Top up</translation>
    </message>
</context>
<context>
    <name>PromptContent</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>LogoutDialog</name>
    <message>
        <source>确定退出当前账号吗？</source>
        <translation>Log out of this account?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>RegistrationPage</name>
    <message>
        <source>注册账号</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>创建 OrvaneIP 账号，随时更换公网 IP</source>
        <translation>Create an account, change your IP any time</translation>
    </message>
    <message>
        <source>您的用户名</source>
        <translation>Your user name</translation>
    </message>
    <message>
        <source>请输入6-30位字符</source>
        <translation>6 to 30 characters</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>请输入图片验证码</source>
        <translation>Enter the image code</translation>
    </message>
    <message>
        <source>换一张</source>
        <translation>New image</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>注册即表示同意</source>
        <translation>By signing up you agree to</translation>
    </message>
    <message>
        <source>《用户注册协议》</source>
        <translation>User Agreement</translation>
    </message>
    <message>
        <source>已有账号？返回登录</source>
        <translation>Have an account? Log in</translation>
    </message>
    <message>
        <source>注册协议未获取到</source>
        <translation>The user agreement is not available</translation>
    </message>
</context>
<context>
    <name>LineBrowser</name>
    <message>
        <source>搜索线路</source>
        <translation>Search lines</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>请选择省份</source>
        <translation>Choose a province</translation>
    </message>
    <message>
        <source>请选择省份和城市</source>
        <translation>Choose a province and a city</translation>
    </message>
    <message>
        <source>全部线路</source>
        <translation>All lines</translation>
    </message>
    <message>
        <source>选择省份</source>
        <translation>Choose a province</translation>
    </message>
    <message>
        <source>选择城市</source>
        <translation>Choose a city</translation>
    </message>
    <message>
        <source>没有找到符合条件的线路</source>
        <translation>No line matches</translation>
    </message>
</context>
<context>
    <name>WeChatPayDialog</name>
    <message>
        <source>微信扫码支付</source>
        <translation>Pay with WeChat QR code</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请使用微信扫一扫完成支付</source>
        <translation>Scan with WeChat to pay</translation>
    </message>
    <message>
        <source>正在加载二维码…</source>
        <translation>Loading QR code…</translation>
    </message>
</context>
<context>
    <name>FramelessWindow</name>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>LeakProtectionSetting</name>
    <message>
        <source>防泄漏保护</source>
        <translation>Leak protection</translation>
    </message>
    <message>
        <source>允许访问局域网</source>
        <translation>Allow the LAN</translation>
    </message>
    <message>
        <source>打印机、共享和路由器在保护期间仍可访问</source>
        <translation>Printers, shares and the router stay reachable while protected</translation>
    </message>
    <message>
        <source>防泄漏保护正在生效：隧道之外没有流量能离开本机。</source>
        <translation>Leak protection is holding: no traffic leaves this machine outside the tunnel.</translation>
    </message>
    <message>
        <source>下次连接起生效，断开连接时解除。</source>
        <translation>Takes effect from the next connect, and ends when you disconnect.</translation>
    </message>
    <message>
        <source>已关闭：隧道断开或换IP的间隙中，流量会以真实IP发出。</source>
        <translation>Off: while the tunnel is down or the IP changes, traffic leaves with your real IP.</translation>
    </message>
</context>
<context>
    <name>TrafficBlockedNotice</name>
    <message>
        <source>防泄漏保护已阻止所有网络流量：隧道已断开，真实IP不会外泄。重新连接以继续上网，或断开连接以恢复普通网络。</source>
        <translation>Leak protection is blocking all traffic: the tunnel is down and your real IP stays hidden. Reconnect to go on, or disconnect to use the network without the VPN.</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
</context>
<context>
    <name>LanguageSetting</name>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>重新启动后生效</source>
        <translation>Takes effect at the next start</translation>
    </message>
</context>
<context>
    <name>PaneHeader</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ServiceErrorText</name>
    <message>
        <source>服务的应答无法识别，请稍后重试</source>
        <translation>The service&apos;s answer could not be read. Please try again later.</translation>
    </message>
    <message>
        <source>连接服务超时，请稍后重试</source>
        <translation>The service took too long to answer. Please try again later.</translation>
    </message>
    <message>
        <source>服务暂时不可用（HTTP %1），请稍后重试</source>
        <translation>The service is unavailable (HTTP %1). Please try again later.</translation>
    </message>
    <message>
        <source>无法连接服务，请检查网络后重试</source>
        <translation>Cannot reach the service. Check your network and try again.</translation>
    </message>
</context>
<context>
    <name>ServiceRetryBanner</name>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>暂未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>已断开，防泄漏保护已拦截网络</source>
        <translation>Disconnected; leak protection is blocking traffic</translation>
    </message>
    <message>
        <source>OrvaneIP：</source>
        <translation>OrvaneIP: </translation>
    </message>
    <message>
        <source>等待网络恢复</source>
        <translation>Waiting for the network</translation>
    </message>
    <message>
        <source>%1秒后重试（第%2次）</source>
        <translation>Retrying in %1 s (attempt %2)</translation>
    </message>
    <message>
        <source>线路：</source>
        <translation>Line: </translation>
    </message>
    <message>
        <source>一键换IP</source>
        <translation>Change IP</translation>
    </message>
    <message>
        <source>连接上次线路</source>
        <translation>Connect to the last line</translation>
    </message>
    <message>
        <source>连接上次线路（%1）</source>
        <translation>Connect to the last line (%1)</translation>
    </message>
    <message>
        <source>自动换IP（每%1秒）</source>
        <translation>Change IP automatically (every %1 s)</translation>
    </message>
    <message>
        <source>连接中…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>重新连接中…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>当前IP：%1，归属地：%2 %3</source>
        <translation>Current IP: %1, location: %2 %3</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>偏好设置文件 %1 已损坏，无法移开</source>
        <translation>The preferences file %1 is damaged and could not be moved aside</translation>
    </message>
    <message>
        <source>偏好设置文件已损坏，已另存为 %1，设置已恢复默认</source>
        <translation>The preferences file was damaged; it is kept as %1 and the settings are back to their defaults</translation>
    </message>
    <message>
        <source>OrvaneIP 无法启动</source>
        <translation>OrvaneIP cannot start</translation>
    </message>
    <message>
        <source>找不到设置文件。请把服务商提供的 orvaneip.ini 放到
~/.config/OrvaneIP/orvaneip.ini（只对本用户）或
/etc/xdg/OrvaneIP/orvaneip.ini（对所有用户），然后重新启动。
也可以用 --config 文件 或环境变量 ORVANEIP_CONFIG 指定。</source>
        <translation>No settings file was found. Put the orvaneip.ini your provider gave you at
~/.config/OrvaneIP/orvaneip.ini (for you only) or
/etc/xdg/OrvaneIP/orvaneip.ini (for every user), then start again.
You can also name it with --config FILE or the ORVANEIP_CONFIG variable.</translation>
    </message>
</context>
</TS>
