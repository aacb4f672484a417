<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>DisplayText</name>
    <message>
        <source>Every interface is hidden; right-click the tab strip to show them again</source>
        <translation>所有接口都已隐藏；在标签栏上单击右键可以重新显示</translation>
    </message>
    <message>
        <source>Connected, Running</source>
        <translation>连接, 运行</translation>
    </message>
    <message>
        <source>Connected, NOT running</source>
        <translation>连接, 不运行</translation>
    </message>
    <message>
        <source>NOT connected, Running</source>
        <translation>不连接, 运行</translation>
    </message>
    <message>
        <source>NOT connected, NOT running</source>
        <translation>不连接, 不运行</translation>
    </message>
    <message>
        <source>Ethernet</source>
        <translation>以太网</translation>
    </message>
    <message>
        <source>Wireless</source>
        <translation>无线</translation>
    </message>
    <message>
        <source>Loopback</source>
        <translation>回环</translation>
    </message>
    <message>
        <source>Virtual</source>
        <translation>虚拟</translation>
    </message>
    <message>
        <source>Tunnel</source>
        <translation>隧道</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型:</translation>
    </message>
    <message>
        <source>MAC address:</source>
        <translation>MAC地址:</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>地址:</translation>
    </message>
</context>
<context>
    <name>THistoryGraph</name>
    <message>
        <source>Not counted</source>
        <translation>未计数</translation>
    </message>
    <message>
        <source>Spread</source>
        <translation>均摊</translation>
    </message>
    <message>
        <source>Copy as CSV</source>
        <translation>复制为 CSV</translation>
    </message>
    <message>
        <source>Last %1: </source>
        <translation>最近 %1：</translation>
    </message>
    <message>
        <source>no data yet.</source>
        <translation>尚无数据。</translation>
    </message>
    <message>
        <source>%1 highest %2 at %3</source>
        <translation>%1最高 %2，于 %3</translation>
    </message>
    <message>
        <source>%1 highest %2</source>
        <translation>%1最高 %2</translation>
    </message>
    <message>
        <source>%1 not counted</source>
        <translation>%1未计数</translation>
    </message>
    <message>
        <source>%1; %2. </source>
        <translation>%1；%2。</translation>
    </message>
    <message>
        <source>Latest: %1 %2, %3 %4.</source>
        <translation>最新：%1 %2，%3 %4。</translation>
    </message>
    <message>
        <source>Latest: not counted.</source>
        <translation>最新：未计数。</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Traffic / second</source>
        <translation>当前流量/秒</translation>
    </message>
    <message>
        <source>Peak / second</source>
        <translation>峰值流量/秒</translation>
    </message>
    <message>
        <source>Average / second</source>
        <translation>平均流量/秒</translation>
    </message>
    <message>
        <source>TOTAL</source>
        <translation>累计</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 分钟</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 小时</translation>
    </message>
    <message>
        <source>Freeze</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>UnFreeze</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Stay On Top</source>
        <translation>总在最前</translation>
    </message>
    <message>
        <source>Traffic monitor</source>
        <translation>流量监控</translation>
    </message>
    <message>
        <source>Adapter description</source>
        <translation>适配器描述</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Started at</source>
        <translation>开始时间:</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>持续时间:</translation>
    </message>
    <message>
        <source>IN (download)</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>OUT (upload)</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>用量</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>History graph</source>
        <translation>历史图表</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>HomePage:</source>
        <translation>主页:</translation>
    </message>
    <message>
        <source>EMail:</source>
        <translation>邮箱:</translation>
    </message>
    <message>
        <source>The Wayland desktop lets no program keep its window on top, and there is no XWayland here</source>
        <translation>Wayland 桌面不允许程序让窗口总在最前，而且这里没有可用的 XWayland</translation>
    </message>
    <message>
        <source>Hide this interface</source>
        <translation>隐藏此接口</translation>
    </message>
    <message>
        <source>Hide virtual interfaces</source>
        <translation>隐藏虚拟接口</translation>
    </message>
    <message>
        <source>Show all interfaces</source>
        <translation>显示所有接口</translation>
    </message>
    <message>
        <source> (hidden)</source>
        <translation>（已隐藏）</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>显示窗口</translation>
    </message>
    <message>
        <source>Hide window</source>
        <translation>隐藏窗口</translation>
    </message>
    <message>
        <source>Mini meter</source>
        <translation>迷你窗口</translation>
    </message>
    <message>
        <source>Click through</source>
        <translation>鼠标穿透</translation>
    </message>
    <message>
        <source>Rate unit</source>
        <translation>速率单位</translation>
    </message>
    <message>
        <source>Bytes per second (KB/s)</source>
        <translation>字节/秒 (KB/s)</translation>
    </message>
    <message>
        <source>Bits per second (Kbps)</source>
        <translation>比特/秒 (Kbps)</translation>
    </message>
    <message>
        <source>Show today&apos;s usage</source>
        <translation>显示今天用量</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Close to tray</source>
        <translation>关闭时最小化到托盘</translation>
    </message>
    <message>
        <source>Ostrel: usage alert</source>
        <translation>Ostrel：用量提醒</translation>
    </message>
    <message>
        <source>%1
%2 used this period of %3 (%4 %)</source>
        <translation>%1
本期已用 %2，限额 %3（%4 %）</translation>
    </message>
</context>
<context>
    <name>TMiniMeter</name>
    <message>
        <source>Show window</source>
        <translation>显示窗口</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
    <message>
        <source>Click through</source>
        <translation>鼠标穿透</translation>
    </message>
    <message>
        <source>Close mini meter</source>
        <translation>关闭迷你窗口</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Ostrel mini</source>
        <translation>Ostrel 迷你</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
</context>
<context>
    <name>TUsageListModel</name>
    <message>
        <source>Interface</source>
        <translation>接口</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Today download</source>
        <translation>今天 下载</translation>
    </message>
    <message>
        <source>Today upload</source>
        <translation>今天 上传</translation>
    </message>
    <message>
        <source>Today total</source>
        <translation>今天 合计</translation>
    </message>
    <message>
        <source>Month download</source>
        <translation>本月 下载</translation>
    </message>
    <message>
        <source>Month upload</source>
        <translation>本月 上传</translation>
    </message>
    <message>
        <source>Month total</source>
        <translation>本月 合计</translation>
    </message>
    <message>
        <source>Allowance used</source>
        <translation>限额已用</translation>
    </message>
    <message>
        <source> (hidden)</source>
        <translation>（已隐藏）</translation>
    </message>
    <message>
        <source>No allowance</source>
        <translation>未设限额</translation>
    </message>
</context>
<context>
    <name>TUsageView</name>
    <message>
        <source>Usage</source>
        <translation>用量</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>本月</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>上月</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>合计</translation>
    </message>
    <message>
        <source>Allowance used</source>
        <translation>限额已用</translation>
    </message>
    <message>
        <source>No allowance</source>
        <translation>未设限额</translation>
    </message>
    <message>
        <source>%1% used</source>
        <translation>已用 %1%</translation>
    </message>
    <message>
        <source>Bill day</source>
        <translation>账单日</translation>
    </message>
    <message>
        <source>Allowance</source>
        <translation>每月限额</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Usage status</source>
        <translation>用量状态</translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>注意：</translation>
    </message>
    <message>
        <source>Another window records the usage; this shows what it has saved</source>
        <translation>另一个窗口正在记录用量，这里只显示已保存的数据</translation>
    </message>
    <message>
        <source>Usage not recorded: </source>
        <translation>用量未被记录：</translation>
    </message>
    <message>
        <source>Read only, usage not recorded: </source>
        <translation>只读，用量未被记录：</translation>
    </message>
    <message>
        <source>Interface usage</source>
        <translation>接口用量</translation>
    </message>
    <message>
        <source>Showing</source>
        <translation>所示接口</translation>
    </message>
    <message>
        <source>Forecast</source>
        <translation>预计本期</translation>
    </message>
    <message>
        <source>Left/day</source>
        <translation>每日可用</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>每小时</translation>
    </message>
</context>
<context>
    <name>TrayToolTip</name>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
</context>
</TS>
