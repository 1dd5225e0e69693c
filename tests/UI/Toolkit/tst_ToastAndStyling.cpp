// Toasts, the activity overlay, the alert sheet, control styling and the small parts of the
// screen toolkit (content frame, frameless window, modal session, browser opener) as a screen uses
// them.
#include "UI/Toolkit/ActivityView.h"
#include "UI/Toolkit/AlertSheet.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/ContentFrame.h"
#include "UI/Toolkit/ControlStyle.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/PictureReader.h"
#include "UI/Toolkit/Toast.h"
#include "UI/UrlCatcher.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QtTest>

namespace {
// A screen that counts its hooks.
// A view that counts its showings.
class CountingView : public QWidget
{
public:
    // Shows that the program itself caused; boxKeepsSwitchedAwayViews reads it to tell a real
    // second showing from a repeated call that did nothing.
    int appearances = 0;

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Spontaneous show events come from the window system, for example when a minimised window
        // is restored. Counting them would make the number depend on the desktop.
        if (!event->spontaneous())
            ++appearances;
    }
};
} // namespace

// Each test builds its own widgets on the stack, so none depends on what another left behind. A
// slot ending in _data fills a table first, and the test of the same name then runs once per row,
// fetching its columns by name.
class ToastAndStylingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toastBubbleIsTextPlusPaddingCentredOnItsView_data();
    void toastBubbleIsTextPlusPaddingCentredOnItsView();
    void toastStandsOneSecondThenFadesAndGoes();
    void activityOverlayCoversViewUntilHidden();
    void alertIsAWindowModalSheetWithItsTexts();
    void alertNeedsAShownWindow();
    void windowMovesOnlyWhileItsBackgroundIsDragged();
    void escapeClosesOnlyAPrompt();
    void cornerRadiusAndTitleColourKeepTheRest();
    void placeholderTakesTheGreyAndSize();
    void everyNamedAssetLoads();
    void boxKeepsSwitchedAwayViews();
    void modalSessionReturnsTheStopCode();
    void browserOpenerCutsTokensFromItsLine_data();
    void browserOpenerCutsTokensFromItsLine();
    void browserOpenerOpensTheTextUnchanged();
    void browserOpenerOpensOnlyWebPages_data();
    void browserOpenerOpensOnlyWebPages();
    void picturesOverTheCapAreRefused_data();
    void picturesOverTheCapAreRefused();
};

void ToastAndStylingTest::toastBubbleIsTextPlusPaddingCentredOnItsView_data()
{
    QTest::addColumn<QString>("message");
    // With no text the label has no size, so this row leaves the padding alone as the bubble.
    QTest::newRow("empty") << QString();
    QTest::newRow("chinese") << QStringLiteral("请输入正确的用户名");
    QTest::newRow("latin") << QStringLiteral("connected");
}

// The toast goes on a child placed away from the window's centre. A toast that covered or centred
// on the window instead would fail the geometry checks.
void ToastAndStylingTest::toastBubbleIsTextPlusPaddingCentredOnItsView()
{
    QFETCH(QString, message);
    QWidget window;
    window.resize(400, 300);
    auto *small = new QWidget(&window);
    small->setGeometry(250, 200, 120, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Toast::showText(small, message);
    auto *toast = small->findChild<Toast *>();
    QVERIFY(toast);
    // The toast covers its own view, not the window.
    QCOMPARE(toast->geometry(), small->rect());
    const QRect bubble = toast->backgroundRect();
    // The padding is 20 pixels across and 10 down in total, so a label of 90 x 17 gives a bubble
    // of 110 x 27.
    QCOMPARE(bubble.size(), toast->labelSize() + QSize(20, 10));
    if (message.isEmpty())
        QCOMPARE(bubble.size(), QSize(20, 10));
    else
        QVERIFY(toast->labelSize().width() > 0);
    // QRect::center() rounds down on even sizes, hence the pixel of slack. The view of 120 x 60
    // has its centre at (59, 29), and an empty bubble of 20 x 10 placed at (50, 25) has the same
    // one.
    QVERIFY(qAbs(bubble.center().x() - small->rect().center().x()) <= 1);
    QVERIFY(qAbs(bubble.center().y() - small->rect().center().y()) <= 1);
    // Clicks go through to the controls below.
    QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Follows a toast through its life by its opacity: full at 700 ms, then below 1, then no toast
// left among the view's children. Nobody removes the toasts here; they have to delete themselves.
void ToastAndStylingTest::toastStandsOneSecondThenFadesAndGoes()
{
    QWidget view;
    view.resize(200, 100);
    view.show();
    Toast::showText(&view, QStringLiteral("当前已是最新版本"));
    Toast::showText(&view, QStringLiteral("second"));
    // Toasts overlap; nothing is queued.
    QCOMPARE(view.findChildren<Toast *>().size(), 2);
    // Well inside the second a toast stands, with room for a slow machine before the fade could
    // begin.
    QTest::qWait(700);
    // The toast deletes itself while the test polls, so it is held by a QPointer, which turns null
    // then. value(0) gives null instead of failing on an empty list.
    QPointer<Toast> first = view.findChildren<Toast *>().value(0);
    QVERIFY(first);
    QCOMPARE(first->opacity(), 1.0);
    // The pointer is tested before the opacity is read, since the toast may go between two polls.
    // The limit counts from here, so the fade may begin up to about 2.2 seconds after the showing.
    QTRY_VERIFY_WITH_TIMEOUT(first && first->opacity() < 1.0, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(view.findChildren<Toast *>().isEmpty(), 3000);
}

void ToastAndStylingTest::activityOverlayCoversViewUntilHidden()
{
    QWidget view;
    view.resize(300, 200);
    view.show();
    ActivityView::showOver(&view);
    auto *overlay = view.findChild<ActivityView *>();
    QVERIFY(overlay);
    QCOMPARE(overlay->geometry(), view.rect());
    QCOMPARE(overlay->indicatorRect().size(), QSize(100, 100));
    // Exact equality works because both sizes are even: the view of 300 x 200 has its centre at
    // (149, 99), as has a square of 100 placed at (100, 50).
    QCOMPARE(overlay->indicatorRect().center(), view.rect().center());
    // The overlay must follow its view's size at once; no event loop turn lies between the resize
    // and the check.
    view.resize(500, 400);
    QCOMPARE(overlay->geometry(), view.rect());
    ActivityView::hideOver(&view);
    // Polled because the overlay may be deleted only once the event loop runs again.
    QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<ActivityView *>(), 1000);
    ActivityView::hideOver(&view); // a second hide finds nothing and does nothing
}

// AlertSheet::show returns while the sheet is still open, so the test can read its texts and press
// its button itself. The sheet is found by its object name among the window's children.
void ToastAndStylingTest::alertIsAWindowModalSheetWithItsTexts()
{
    FramelessWindow window;
    window.setContentSize(QSize(400, 300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int clicked = 0;
    AlertSheet::show(QStringLiteral("OrvaneIP"), QStringLiteral("发现新版本请前往官网更新"),
                     &window, [&clicked] { ++clicked; });
    auto *sheet = window.findChild<QMessageBox *>(QStringLiteral("AlertSheet"));
    QVERIFY(sheet);
    // Window modal blocks input to this window only, not to the application's other windows.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->text(), QStringLiteral("OrvaneIP"));
    QCOMPARE(sheet->informativeText(), QStringLiteral("发现新版本请前往官网更新"));
    QCOMPARE(sheet->buttons().size(), 1);
    QCOMPARE(sheet->buttons().first()->text(), QStringLiteral("确定"));
    // The callback belongs to the button; showing the sheet must not run it.
    QCOMPARE(clicked, 0);
    // click() runs the connected slots before it returns, so the count can be checked without
    // waiting.
    sheet->buttons().first()->click();
    QCOMPARE(clicked, 1);
    // The first sheet has to be gone before the next is shown: both carry the same object name,
    // and the search below could return the old one.
    QTRY_VERIFY(!window.findChild<QMessageBox *>(QStringLiteral("AlertSheet")));

    // The short form takes only a message: it fills in the fixed title checked below and needs no
    // callback.
    AlertSheet::show(QStringLiteral("msg"), &window);
    sheet = window.findChild<QMessageBox *>(QStringLiteral("AlertSheet"));
    QVERIFY(sheet);
    QCOMPARE(sheet->text(), QStringLiteral("OrvaneIP"));
    QCOMPARE(sheet->informativeText(), QStringLiteral("msg"));
    sheet->buttons().first()->click();
}

namespace {
// A mouse event at a global point with the buttons held, as the window system delivers it.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButtons held)
{
    // Worked out anew for each event, so the local position stays right after the window has moved
    // under the pointer.
    const QPointF local = target->mapFromGlobal(global);
    // Qt names the button that caused an event, and a move is caused by none. The buttons still
    // down travel separately in held, which is why a release passes NoButton there.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    // Delivered directly and handled before the call returns, so callers can compare window
    // positions on the next line.
    QApplication::sendEvent(target, &event);
}
} // namespace

// Counts closeRequested signals through three states of one window: not modal, application modal,
// and modal without its close button. Only the second may add to the count.
void ToastAndStylingTest::escapeClosesOnlyAPrompt()
{
    FramelessWindow window;
    window.setContentSize(QSize(245, 190));
    QSignalSpy closing(&window, &FramelessWindow::closeRequested);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(closing.count(), 0); // a main window stays
    // Qt ignores a change of modality on a visible window, so it is hidden first and shown again.
    window.hide();
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(closing.count(), 1);
    window.setCloseButtonVisible(false); // a prompt without ✕ is not closed by a key either
    QTest::keyClick(&window, Qt::Key_Escape);
    // Still the one request from the earlier press.
    QCOMPARE(closing.count(), 1);
}

// Sends presses, moves and releases by hand and compares the window's position after each gesture,
// so the drag does not depend on a real pointer.
void ToastAndStylingTest::windowMovesOnlyWhileItsBackgroundIsDragged()
{
    FramelessWindow window;
    auto *content = new CountingView;
    auto *button = new QPushButton(QStringLiteral("确定"), content);
    button->setGeometry(200, 200, 80, 30);
    window.setContent(content);
    window.setContentSize(QSize(400, 300));
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read back after the window is exposed, because a window manager may put it somewhere other
    // than (100, 100).
    const QPoint start = window.pos();
    // A point over the content but clear of the button, which begins at (200, 200).
    const QPoint background = window.mapToGlobal(QPoint(40, 150));

    // A press that travels less than a drag distance is a click, not a move.
    sendMouse(&window, QEvent::MouseButtonPress, background, Qt::LeftButton);
    // One pixel is below the distance at which Qt counts a press and move as a drag.
    sendMouse(&window, QEvent::MouseMove, background + QPoint(1, 0), Qt::LeftButton);
    QCOMPARE(window.pos(), start);
    // The release went elsewhere: the pointer moving without a button held moves nothing.
    sendMouse(&window, QEvent::MouseMove, background + QPoint(60, 40), Qt::NoButton);
    QCOMPARE(window.pos(), start);

    // Dragging the background moves the window; the release ends the move.
    sendMouse(&window, QEvent::MouseButtonPress, background, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, background + QPoint(30, 20), Qt::LeftButton);
    // The window moves by the whole pointer travel, counted from the press; the drag threshold is
    // not subtracted.
    QCOMPARE(window.pos(), start + QPoint(30, 20));
    sendMouse(&window, QEvent::MouseButtonRelease, background + QPoint(30, 20), Qt::NoButton);
    // Had the release not ended the drag, this move would carry the window on to an offset of (90,
    // 90).
    sendMouse(&window, QEvent::MouseMove, background + QPoint(90, 90), Qt::NoButton);
    QCOMPARE(window.pos(), start + QPoint(30, 20));

    // A press on a control is the control's.
    const QPoint moved = window.pos();
    // Taken after the drag, so it is the button's present place on the screen.
    const QPoint onButton = button->mapToGlobal(QPoint(10, 10));
    sendMouse(button, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    // This leaves the button, as (50, 50) lies outside its 80 x 30, and even then the window has
    // to stay.
    sendMouse(button, QEvent::MouseMove, onButton + QPoint(40, 40), Qt::LeftButton);
    sendMouse(button, QEvent::MouseButtonRelease, onButton + QPoint(40, 40), Qt::NoButton);
    QCOMPARE(window.pos(), moved);
}

// Without a visible window there is nothing to attach a sheet to, so the call must leave no
// message box behind.
void ToastAndStylingTest::alertNeedsAShownWindow()
{
    QWidget hidden;
    AlertSheet::show(QStringLiteral("msg"), &hidden);
    QVERIFY(!hidden.findChild<QMessageBox *>());
    // Nothing can be inspected for a null window; the check is that the call returns.
    AlertSheet::show(QStringLiteral("msg"), nullptr);
}

void ToastAndStylingTest::cornerRadiusAndTitleColourKeepTheRest()
{
    QWidget container;
    container.resize(100, 60);
    ControlStyle::setCornerRadius(&container, 14);
    QCOMPARE(ControlStyle::cornerRadius(&container), 14);
    // Children are clipped to the curve: the corner pixel is outside the mask.
    QVERIFY(!container.mask().isEmpty());
    // The arc of radius 14 has its centre near (14, 14), about 20 pixels from this corner, so the
    // corner is cut off.
    QVERIFY(!container.mask().contains(QPoint(0, 0)));
    QVERIFY(container.mask().contains(QPoint(50, 30)));
    // The colour reported before any has been set.
    QCOMPARE(ControlStyle::backgroundColor(&container), QColor(Qt::transparent));
    ControlStyle::setBackgroundColor(&container, QColor(255, 255, 255, 25));
    QCOMPARE(ControlStyle::backgroundColor(&container), QColor(255, 255, 255, 25));
    // Radius and colour are set by separate calls, and the later one must not drop the earlier.
    QCOMPARE(ControlStyle::cornerRadius(&container), 14);

    QPushButton button(QStringLiteral("登录"));
    QFont font = button.font();
    font.setPixelSize(17);
    font.setBold(true);
    button.setFont(font);
    ControlStyle::setTitleTextColor(&button, Qt::white);
    QCOMPARE(ControlStyle::titleTextColor(&button), QColor(Qt::white));
    // The button is never shown, so any pending style is applied here. Otherwise the palette and
    // font read below might not be those a user would see.
    button.ensurePolished();
    QCOMPARE(button.palette().color(QPalette::ButtonText), QColor(Qt::white));
    QCOMPARE(button.font().pixelSize(), 17);
    QVERIFY(button.font().bold());
    QCOMPARE(button.text(), QStringLiteral("登录"));
}

void ToastAndStylingTest::placeholderTakesTheGreyAndSize()
{
    QLineEdit field;
    ControlStyle::setPlaceholder(&field, QStringLiteral("您的用户名"));
    QCOMPARE(field.placeholderText(), QStringLiteral("您的用户名"));
    QCOMPARE(field.palette().color(QPalette::PlaceholderText), QColor(121, 126, 135));
    QCOMPARE(field.font().pixelSize(), 18);
    // A complaint replaces the hint in the same field and brings the smaller font with it, 13
    // pixels instead of 18.
    ControlStyle::setComplaintPlaceholder(&field, QStringLiteral("x"));
    QCOMPARE(field.font().pixelSize(), 13);
}

void ToastAndStylingTest::everyNamedAssetLoads()
{
    // The names are looked up as written. Some contain the full-width dash － and others the plain
    // hyphen, so retyping one can make it miss its picture.
    const QStringList names = {
        QStringLiteral("加载logo"),
        QStringLiteral("加载成功"),
        QStringLiteral("换ip－换一换"),
        QStringLiteral("换ip－换一换－连接中-1"),
        QStringLiteral("换ip-断开"),
        QStringLiteral("wechat_close"),
        QStringLiteral("套餐栏－选中"),
        QStringLiteral("月bg"),
        QStringLiteral("年bg"),
        QStringLiteral("单选"),
        QStringLiteral("单选－未选中"),
        QStringLiteral("更换ip－选中"),
        QStringLiteral("购买－选中"),
        QStringLiteral("个人－选中"),
        QStringLiteral("VIP"),
        QStringLiteral("VIP-none"),
        QStringLiteral("头像"),
        QStringLiteral("更多－访问主页-"),
        QStringLiteral("更多－使用帮助"),
        QStringLiteral("更多－更新"),
        QStringLiteral("更多－退出-(1)"),
        QStringLiteral("OrvaneIP"),
    };
    for (const QString &name : names) {
        QVERIFY2(Assets::exists(name), qPrintable(name));
        const QPixmap picture = Assets::image(name, QSize(32, 32));
        QVERIFY2(!picture.isNull(), qPrintable(name));
        // Compared in device-independent pixels: on a screen with a scale of 2 the pixmap may hold
        // 64 x 64 and still count as 32 x 32.
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(32, 32));
    }
    QVERIFY(!Assets::exists(QStringLiteral("no such picture")));
    // An unknown name gives a null picture, not a substitute, so callers can tell that it is
    // absent.
    QVERIFY(Assets::image(QStringLiteral("no such picture")).isNull());
}

// Switches a frame between two views and back. The property stands for what a user typed: it
// survives only if the frame keeps the old view instead of deleting or rebuilding it.
void ToastAndStylingTest::boxKeepsSwitchedAwayViews()
{
    QWidget window;
    auto *box = new ContentFrame(&window);
    window.resize(300, 200);
    auto *first = new CountingView;
    auto *second = new CountingView;
    window.show();
    box->setContentView(first);
    box->setContentView(first); // already shown: nothing happens
    QCOMPARE(box->contentView(), first);
    QCOMPARE(first->appearances, 1);
    first->setProperty("entered", QStringLiteral("typed before switching"));
    box->setContentView(second);
    QCOMPARE(box->contentView(), second);
    QVERIFY(!first->isVisible());
    box->setContentView(first);
    // The same view again, with its state, shown a second time.
    QCOMPARE(first->property("entered").toString(), QStringLiteral("typed before switching"));
    QCOMPARE(first->appearances, 2);
    // A view switched away remains the frame's child, so it is deleted together with the frame.
    QCOMPARE(second->parentWidget(), box);
    box->setContentView(nullptr);
    QVERIFY(!box->contentView());
}

void ToastAndStylingTest::modalSessionReturnsTheStopCode()
{
    FramelessWindow prompt;
    QVERIFY(!ModalSession::isRunning());
    bool sawModal = false;
    // Queued before the session starts, because runModalForWindow blocks until it is stopped; the
    // timer fires inside its event loop. Capturing locals by reference works since that call
    // returns before they go out of scope.
    QTimer::singleShot(50, [&] {
        sawModal =
            ModalSession::isRunning() && ModalSession::modalWindow() == &prompt && prompt.isModal();
        // The code given here is what runModalForWindow returns.
        ModalSession::stopModal(7);
    });
    QCOMPARE(ModalSession::runModalForWindow(&prompt), 7);
    QVERIFY(sawModal);
    QVERIFY(!prompt.isVisible());
    QVERIFY(!ModalSession::isRunning());
    ModalSession::stopModal(); // nothing runs: no effect
}

void ToastAndStylingTest::browserOpenerCutsTokensFromItsLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("jump page")
        << QStringLiteral(
               "http://127.0.0.1/index.php/api/client/jump_url?action=help&token=c2VjcmV0")
        << QStringLiteral("http://127.0.0.1/index.php/api/client/"
                          "jump_url?action=help&token=<cut>");
    QTest::newRow("first parameter") << QStringLiteral("http://h/p?token=abc&x=1")
                                     << QStringLiteral("http://h/p?token=<cut>&x=1");
    QTest::newRow("no token") << QStringLiteral("http://h/p?a=1")
                              << QStringLiteral("http://h/p?a=1");
    // A token without a value is marked as well, so the line looks the same whether or not one was
    // sent.
    QTest::newRow("empty token") << QStringLiteral("http://h/p?action=forget_pass&token=")
                                 << QStringLiteral("http://h/p?action=forget_pass&token=<cut>");
}

// Only the token's value is replaced, up to the next & or the end of the text: token=abc&x=1
// becomes token=<cut>&x=1.
void ToastAndStylingTest::browserOpenerCutsTokensFromItsLine()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(BrowserOpener::redacted(text), logged);
}

void ToastAndStylingTest::browserOpenerOpensTheTextUnchanged()
{
    UrlCatcher catcher;
    // Qt hands http addresses to the catcher's open slot instead of the desktop, so no browser
    // starts and the address can be read back.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    const QString page =
        QStringLiteral("http://127.0.0.1:9/index.php/api/client/jump_url?action=help&token=c2Vj");
    QVERIFY(BrowserOpener::openUrl(page));
    QCOMPARE(catcher.urls.size(), 1);
    // The token must still be in the opened address; cutting it is for the logged text only.
    QCOMPARE(catcher.urls.first().toString(), page);
    // URL handlers hold for the whole process, so this one is removed before the next test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void ToastAndStylingTest::browserOpenerOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not a url") << QStringLiteral("not a url");
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("launcher") << QStringLiteral("file:///usr/share/applications/xterm.desktop");
    QTest::newRow("share") << QStringLiteral("smb://127.0.0.1/share");
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
    // The right scheme is not enough: an address without a host is refused too.
    QTest::newRow("http without host") << QStringLiteral("http:///index.php");
    QTest::newRow("relative") << QStringLiteral("/index.php/help");
}

void ToastAndStylingTest::browserOpenerOpensOnlyWebPages()
{
    QFETCH(QString, text);
    // Every scheme is caught: the desktop would otherwise be handed what the opener let by.
    UrlCatcher catcher;
    // The empty scheme stands for text that has none, such as the relative path.
    const QStringList schemes{"http", "https", "file", "smb", "javascript", ""};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    QVERIFY(!BrowserOpener::openUrl(text));
    QVERIFY(catcher.urls.isEmpty());
    // A page that is allowed shows that the catcher does receive addresses, so the empty list
    // above means a refusal and not a handler that was never called.
    QVERIFY(BrowserOpener::openUrl(QStringLiteral("https://127.0.0.1/help")));
    QCOMPARE(catcher.urls.size(), 1);
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void ToastAndStylingTest::picturesOverTheCapAreRefused_data()
{
    QTest::addColumn<QString>("file"); // in the picture fuzzer's seeds
    QTest::addColumn<QSize>("size");   // empty: refused
    QTest::newRow("a small PNG") << "small.png" << QSize(4, 4);
    QTest::newRow("a GIF") << "tiny.gif" << QSize(1, 1);
    QTest::newRow("a PNG claiming 100000 x 100000") << "claims-huge.png" << QSize();
    QTest::newRow("a PNG 5000 wide") << "wide.png" << QSize();
    QTest::newRow("a BMP claiming 70000 x 70000") << "huge.bmp" << QSize();
    QTest::newRow("an error page") << "not-a-picture" << QSize();
}

void ToastAndStylingTest::picturesOverTheCapAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    // The seeds are found through an environment variable naming the source tree. If it is unset,
    // opening fails and the message shows the path tried.
    QFile seed(qEnvironmentVariable("ORVANEIP_SOURCE_DIR") + "/fuzz/corpus/Picture/" + file);
    QVERIFY2(seed.open(QIODevice::ReadOnly), qPrintable(seed.fileName()));
    const QImage image = PictureReader::decode(seed.readAll());
    // A refused picture comes back as a null image, whose size is 0 x 0, while the default QSize()
    // of the table is -1 x -1. The two are brought together here before comparing.
    QCOMPARE(image.isNull() ? QSize() : image.size(), size);
}

// Creates a QApplication, which the widgets need, before any test runs.
QTEST_MAIN(ToastAndStylingTest)
#include "tst_ToastAndStyling.moc"
