<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../src/app/MainWindow.ui" line="20"/>
        <location filename="../src/app/MainWindow.cpp" line="181"/>
        <location filename="../src/app/MainWindow.cpp" line="187"/>
        <source>Miravela</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="34"/>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="47"/>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="53"/>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="68"/>
        <source>&amp;Preferences...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="71"/>
        <location filename="../src/app/MainWindow.ui" line="74"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="77"/>
        <source>Ctrl+,</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="85"/>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="88"/>
        <source>Ctrl+Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="96"/>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="104"/>
        <source>&amp;Homepage...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="109"/>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="112"/>
        <source>Ctrl+C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="117"/>
        <source>&amp;Support...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="128"/>
        <source>&amp;Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="131"/>
        <source>Ctrl+P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="136"/>
        <source>&amp;Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="139"/>
        <source>Ctrl+.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="150"/>
        <source>快捷键介绍</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="153"/>
        <source>Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="156"/>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/MainWindow.ui" line="161"/>
        <source>检查更新...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="15"/>
        <source>代理设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="44"/>
        <source>地址：&#x3000;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="60"/>
        <source> 端口：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="76"/>
        <source>用户名：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="92"/>
        <source> 密码：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="105"/>
        <source>保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/ProxyDialog.ui" line="113"/>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetDialog</name>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="15"/>
        <location filename="../src/dialogs/SetDialog.ui" line="29"/>
        <source>偏好设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="36"/>
        <source>文字排版</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="47"/>
        <source>字体大小：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="56"/>
        <source>较小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="61"/>
        <source>中等</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="66"/>
        <source>大</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="71"/>
        <source>较大</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="76"/>
        <source>特大</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="85"/>
        <source>主题设置：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="94"/>
        <source>默认</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="99"/>
        <source>夜间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="104"/>
        <source>棕褐色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="109"/>
        <source>紫色柔和</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="114"/>
        <source>蓝色清新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="119"/>
        <source>绿色护眼</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="124"/>
        <source>粉色梦幻</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="129"/>
        <source>复古羊皮纸</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="138"/>
        <source>文字对齐：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="147"/>
        <source>两端对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="152"/>
        <source>左对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="161"/>
        <source>字体选项：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="170"/>
        <source>Arial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="175"/>
        <source>Courier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="180"/>
        <source>Gabriola</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="185"/>
        <source>Helvetica</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="190"/>
        <source>Italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="195"/>
        <source>Roman</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="200"/>
        <source>Times New Roman</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="205"/>
        <source>Tahoma</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="210"/>
        <source>Verdana</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="219"/>
        <source>译文解释</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="230"/>
        <source>译文：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="239"/>
        <source>显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="244"/>
        <source>点击显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="249"/>
        <location filename="../src/dialogs/SetDialog.ui" line="267"/>
        <source>关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="258"/>
        <source>简明解释：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="272"/>
        <source>初级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="277"/>
        <source>中级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="282"/>
        <source>高级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="291"/>
        <source>等级</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="299"/>
        <source>提示方式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="308"/>
        <source>单词高亮</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="313"/>
        <source>单词释义</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="322"/>
        <source>播放设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="333"/>
        <source>听写循环次数：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="342"/>
        <source>3次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="347"/>
        <source>4次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="352"/>
        <source>5次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="363"/>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/dialogs/SetDialog.ui" line="374"/>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
