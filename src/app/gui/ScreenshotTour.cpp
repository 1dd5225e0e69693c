/*
 * Drives the running client through a fixed walk, from login to logout prompt, and saves a picture
 * of each named step. A step acts, is polled until its condition holds, is given time to settle,
 * is photographed, and then hands over to the next; all waiting goes through timers, so the client
 * keeps running. Steps build on the state their predecessors leave, and unnamed ones restore or
 * prepare it, so their order matters. A step that does not become ready ends the walk, while a
 * picture that cannot be saved marks it as failed and lets it go on.
 */
#include "app/gui/ScreenshotTour.h"

#include "Network/LoginSession.h"
#include "Platform/NotificationCenter.h"
#include "UI/Account/AccountOverviewPage.h"
#include "UI/Account/OrderHistoryPage.h"
#include "UI/Account/PhoneBindingDialog.h"
#include "UI/Account/PhoneBindingOfferDialog.h"
#include "UI/Account/PhoneBindingPrompts.h"
#include "UI/Account/PhoneBoundDialog.h"
#include "UI/Connection/ConnectionPage.h"
#include "UI/Connection/LineBrowser.h"
#include "UI/Connection/LineComplaintDialog.h"
#include "UI/Connection/LinePickerPane.h"
#include "UI/Connection/LineTableModel.h"
#include "UI/Connection/NoTimeLeftDialog.h"
#include "UI/Connection/PageStrip.h"
#include "UI/Login/LoginPage.h"
#include "UI/Login/LoginStack.h"
#include "UI/Purchase/CheckoutPage.h"
#include "UI/Purchase/PackageCatalogPage.h"
#include "UI/Purchase/WeChatPayDialog.h"
#include "UI/Shell/CentralWidget.h"
#include "UI/Shell/DesktopNotifier.h"
#include "UI/Shell/LoginWindow.h"
#include "UI/Shell/MainMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/NotificationNames.h"
#include "UI/Shell/PaneStack.h"
#include "UI/Shell/PromptWindow.h"
#include "UI/Shell/TrayIcon.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Toolkit/Assets.h"
#include "UI/Toolkit/BrowserOpener.h"
#include "UI/Toolkit/FramelessWindow.h"
#include "UI/Toolkit/ModalSession.h"
#include "UI/Toolkit/Toast.h"
#include "VPN/SimulatedBackend.h"
#include "VPN/VpnManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {
// A condition is tested at once and then every 100 ms. The 151st failed test brings the count to
// 15100, past the limit, so a step is given up after about 15 s.
constexpr int PollMs = 100;
constexpr int ReadyLimitMs = 15000;

LoginStack *loginBox()
{
    // Gives null when there is no login window or it holds something else, so conditions polled
    // early can test the result.
    LoginWindow *login = WindowManager::instance().loginWindow();
    return login ? qobject_cast<LoginStack *>(login->content()) : nullptr;
}

LoginPage *loginPage()
{
    LoginStack *box = loginBox();
    return box ? box->loginPage() : nullptr;
}

// Returns the base type so that it can serve directly as a step's window function, which is called
// when the picture is taken and not when the list is built.
QWidget *loginWindow()
{
    return WindowManager::instance().loginWindow();
}

QWidget *mainWindow()
{
    MainWindow *main = WindowManager::instance().mainWindow();
    return main;
}

// The size must match exactly, so a window still on its way to its new size is not ready yet.
bool mainWindowIs(const QSize &size)
{
    QWidget *w = mainWindow();
    return w && w->isVisible() && w->size() == size;
}

void post(const QString &name, const QVariantMap &info = {})
{
    NotificationCenter::defaultCenter().post(name, info);
}

LineBrowser *lineBrowser()
{
    // The picker is looked for in the first pane. value() gives an empty entry when the list is
    // shorter, and the cast turns that or another kind of page into null.
    PaneStack *right = WindowManager::instance().paneStack();
    auto *picker = right ? qobject_cast<LinePickerPane *>(right->panes.value(0).data()) : nullptr;
    return picker ? picker->browser() : nullptr;
}

// Whether the line browser shows lines and every one passes the check.
bool linesAre(const std::function<bool(const ServiceLine &)> &check)
{
    // all_of is true for an empty list, so without this test a search still waiting for its lines
    // would pass as ready.
    LineBrowser *browser = lineBrowser();
    if (!browser || browser->lineList().isEmpty())
        return false;
    return std::all_of(browser->lineList().cbegin(), browser->lineList().cend(), check);
}

ConnectionPage *connectionPane()
{
    // Needs the main menu to exist, so steps use this after login has brought up the main window.
    MainMenu *menu = WindowManager::instance().mainMenu();
    return qobject_cast<ConnectionPage *>(menu->sections.value(0).data());
}

bool connectionShows(ConnectionCycle::Display display)
{
    ConnectionPage *pane = connectionPane();
    return pane && pane->cycle()->display() == display;
}

PhoneBindingDialog *bindingForm()
{
    // Finds the form through whatever window is modal now; null means that none is open or that
    // another dialog has its place.
    auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
    return window ? qobject_cast<PhoneBindingDialog *>(window->content()) : nullptr;
}

PackageCatalogPage *packageCatalogue()
{
    MainMenu *menu = WindowManager::instance().mainMenu();
    return menu ? qobject_cast<PackageCatalogPage *>(menu->sections.value(1).data()) : nullptr;
}

CheckoutPage *checkout()
{
    PaneStack *right = WindowManager::instance().paneStack();
    return right ? qobject_cast<CheckoutPage *>(right->panes.value(1).data()) : nullptr;
}

WeChatPayDialog *payCodeWindow()
{
    auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
    return window ? qobject_cast<WeChatPayDialog *>(window->content()) : nullptr;
}

AccountOverviewPage *accountOverview()
{
    MainMenu *menu = WindowManager::instance().mainMenu();
    return menu ? qobject_cast<AccountOverviewPage *>(menu->sections.value(2).data()) : nullptr;
}

OrderHistoryPage *orderRecords()
{
    PaneStack *right = WindowManager::instance().paneStack();
    return right ? qobject_cast<OrderHistoryPage *>(right->panes.value(2).data()) : nullptr;
}

// Whether the overview shows the account's answers and the records the month of type.
bool accountScreensShow(const QString &type)
{
    // Demands at least one order as well as the right month, so the picture is not taken of a
    // table still waiting for its rows.
    AccountOverviewPage *overview = accountOverview();
    OrderHistoryPage *records = orderRecords();
    return overview && overview->accountTime && overview->usage && records &&
           records->recordType == type && !records->orders.isEmpty();
}

void showPane(int index)
{
    // The index travels as text, so a listener has to convert it back to a number.
    post(NotificationNames::ShowRightSplitView,
         {{QStringLiteral("index"), QString::number(index)}});
}
} // namespace

ScreenshotTour::ScreenshotTour(const QString &directory, const QString &username,
                               const QString &password, QObject *parent)
    : QObject(parent), m_directory(directory), m_username(username), m_password(password)
{}

// Fills the list of steps, each with a name, an action, a readiness condition, the window to
// photograph and a settling time in ms. An empty name means no picture, an empty action does
// nothing and an empty condition is met at once. The list's order is the order of the walk,
// whatever the names say: 08h and 08i run before 08c.
void ScreenshotTour::buildSteps()
{
    using namespace NotificationNames;
    // Copied into the lambdas, since they run long after this method has returned.
    const QSize shown = MainWindow::withPanesSize();
    m_steps = {
        {QStringLiteral("01-login"),
         {},
         [] { return loginWindow()->isVisible(); },
         loginWindow,
         900},
        {QStringLiteral("02-register"),
         [] { loginBox()->showRegistrationPage(); },
         {},
         loginWindow},
        {QString(), [] { loginBox()->showLoginPage(); }, {}, loginWindow, 200},
        {QStringLiteral("03-qr-login"), [] { loginPage()->wechatLogin(); },
         [] { return !loginPage()->qrPanel.isNull(); }, loginWindow, 500},
        {QString(), [] { loginPage()->closeQrPanel(); }, {}, loginWindow, 200},
        {QStringLiteral("04-main-line-picker"),
         [this] {
             // Logs in as a user would, through the fields and the button. The step is ready once
             // the main window has the size it takes with its panes, so a refused login shows up
             // as a timeout.
             LoginPage *page = loginPage();
             page->userNameTextField->setText(m_username);
             page->passwordTextField->setText(m_password);
             page->loginButton->click();
         },
         [shown] { return mainWindowIs(shown); }, mainWindow, 1500},
        // The line picker: a province filter, a keyword search, a page deep in a long list
        // and the complaint form of a line.
        {QStringLiteral("04a-line-picker-filtered"),
         [] {
             // The province is found by its visible text, so the service has to offer it under
             // this name.
             LineBrowser *browser = lineBrowser();
             browser->chooseProvince(browser->provinceBox->findText(QStringLiteral("广东")));
         },
         [] {
             // The lines and the city list are both awaited. The first test also proves that the
             // browser exists, so the second can use it directly.
             return linesAre([](const ServiceLine &line) {
                        return line.province == QStringLiteral("广东");
                    }) &&
                    lineBrowser()->cityBox->count() > 0;
         },
         mainWindow, 1200},
        {QStringLiteral("04b-line-picker-search"),
         [] {
             LineBrowser *browser = lineBrowser();
             browser->searchTextField->setText(QStringLiteral("联通"));
             browser->search();
         },
         [] {
             // A line without a name becomes an empty text and fails the test.
             return linesAre([](const ServiceLine &line) {
                 return line.name.value_or(QString()).contains(QStringLiteral("联通"));
             });
         },
         mainWindow, 1200},
        {QString(),
         [] {
             // Clears the keyword and waits for a long list with its page strip, because the next
             // step picks a page on that strip.
             LineBrowser *browser = lineBrowser();
             browser->searchTextField->clear();
             browser->search();
         },
         [] { return lineBrowser()->pageCount > 10 && lineBrowser()->pageStrip; }, mainWindow, 300},
        {QStringLiteral("04c-line-picker-many-pages"),
         [] { lineBrowser()->pageStrip->selectPage(150); },
         [] {
             // The sum is 2491. With ids counting up from 1001 and ten lines to a page, the 149
             // pages before this one hold 1490 lines, so lines of an earlier page fail the test
             // and the step waits for the new ones.
             return linesAre([](const ServiceLine &line) {
                 return line.id && line.id->toInteger() >= 1001 + 1490;
             });
         },
         mainWindow, 1200},
        {QStringLiteral("04d-complaint-form"),
         [] {
             // Calls the handler for a press in the first row's feedback column, so the list must
             // hold at least one line.
             LineBrowser *browser = lineBrowser();
             browser->feedbackPressed(
                 browser->lineModel()->index(0, LineTableModel::FeedbackColumn));
         },
         [] {
             // The form alone is not enough: its captcha must have stopped loading, or the picture
             // would show it half done.
             auto *window = qobject_cast<FramelessWindow *>(ModalSession::modalWindow());
             auto *form = window ? qobject_cast<LineComplaintDialog *>(window->content()) : nullptr;
             return form && form->isVisible() && !form->isLoadingCaptcha();
         },
         mainWindow, 500},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 300},
        {QStringLiteral("05-main-checkout"),
         [] { WindowManager::instance().mainMenu()->clickButton(MainMenu::BuyTag); },
         [shown] { return mainWindowIs(shown); }, mainWindow, 1000},
        // The checkout: the season package with a coupon, paid by WeChat Pay, and its code.
        {QStringLiteral("05a-checkout-coupon-wechat"),
         [] {
             // Chooses the package first, then enters the coupon and the payment method on the
             // checkout. The step waits until the bill reads ¥65, so the picture shows the amount
             // with the coupon taken into account.
             packageCatalogue()->seasonPackage();
             CheckoutPage *pane = checkout();
             pane->useCoupon();
             pane->couponTextField->setText(QStringLiteral("ORVANE10"));
             pane->chooseWeChatPay();
         },
         [] { return checkout()->payBillLabel->text() == QStringLiteral("¥65"); }, mainWindow, 800},
        {QStringLiteral("05b-wechat-pay-code"), [] { checkout()->buyNowButton->click(); },
         [] {
             // Loading may also end without a picture, so the code image itself is checked too.
             WeChatPayDialog *code = payCodeWindow();
             return code && !code->isLoadingImage() && !code->qrImage->pixmap().isNull();
         },
         mainWindow, 500},
        {QString(),
         [] {
             // Takes back what the two checkout pictures changed, and waits until the code
             // window's modal session has ended before the walk moves on.
             payCodeWindow()->closeButton->click();
             CheckoutPage *pane = checkout();
             pane->couponTextField->clear();
             pane->cancelCoupon();
             pane->chooseAlipay();
             packageCatalogue()->monthPackage();
         },
         [] { return !ModalSession::isRunning(); }, mainWindow, 300},
        {QStringLiteral("06-main-records"),
         [] {
             // The menu section, the pane on the right and the view that holds it are switched
             // separately; the condition then waits for the window size and for the account data.
             WindowManager::instance().mainMenu()->clickButton(MainMenu::PersonalTag);
             showPane(2);
             post(ShowRightMainView);
         },
         [shown] { return mainWindowIs(shown) && accountScreensShow(QStringLiteral("This")); },
         mainWindow, 1000},
        // The month before, then back to this month for the panes that follow.
        {QStringLiteral("06a-main-records-last-month"),
         [] { orderRecords()->lastMonthButton->click(); },
         [] {
             // Midnight at the start of the current month: on the 17th, 1 - 17 moves back 16 days
             // to the 1st.
             const qint64 monthStart =
                 QDateTime(QDate::currentDate().addDays(1 - QDate::currentDate().day()),
                           QTime(0, 0))
                     .toSecsSinceEpoch();
             // The month's name may change before its rows do, so the first order must also date
             // from before this month. An order without a time takes monthStart itself, is not
             // earlier than it and fails.
             return accountScreensShow(QStringLiteral("Last")) &&
                    orderRecords()->orders.constFirst().create_time.value_or(monthStart) <
                        monthStart;
         },
         mainWindow, 800},
        {QString(), [] { orderRecords()->thisMonthButton->click(); },
         [] { return accountScreensShow(QStringLiteral("This")); }, mainWindow, 300},
        {QStringLiteral("07-main-settings"),
         [] {
             // Settings use a window size of their own, which is what the condition waits for.
             showPane(3);
             post(ShowRightSettingView);
         },
         [] { return mainWindowIs(MainWindow::withSettingsSize()); }, mainWindow, 800},
        {QStringLiteral("08-main-right-hidden"),
         [] {
             // Goes back to the connection section before hiding the right side, so the connection
             // screens that follow start from there.
             WindowManager::instance().mainMenu()->clickButton(MainMenu::ChangeIPTag);
             post(HideRightMainView);
         },
         [] { return mainWindowIs(MainWindow::menuOnlySize()); }, mainWindow, 800},
        // The connection screen: connecting with the radar mid-turn, connected with the public
        // address, and the phone-binding form with its overlay and filled in.
        {QStringLiteral("08a-connection-connecting"),
         [] { connectionPane()->connectButton->click(); },
         [] { return connectionShows(ConnectionCycle::Display::Connecting); }, mainWindow, 550},
        {QStringLiteral("08b-connection-connected"),
         {},
         [] {
             // The address is awaited as well as the state, so the picture is not taken with an
             // empty label.
             return connectionShows(ConnectionCycle::Display::Connected) &&
                    !connectionPane()->addressLabel->text().isEmpty();
         },
         mainWindow,
         600},
        // The tray's menu while connected, then a drop that the reconnect policy repairs.
        {QStringLiteral("08h-tray-menu"),
         [] {
             // popup() returns at once, unlike exec(), so the walk goes on while the menu is open.
             // This step photographs the menu itself, and shoot() does not paint a window over
             // itself.
             QWidget *main = mainWindow();
             WindowManager::instance().trayIcon()->menu()->popup(main->pos() + QPoint(120, 80));
         },
         [] { return WindowManager::instance().trayIcon()->menu()->isVisible(); },
         [] { return static_cast<QWidget *>(WindowManager::instance().trayIcon()->menu()); }, 300},
        {QString(),
         [] { WindowManager::instance().trayIcon()->menu()->hide(); },
         {},
         mainWindow,
         100},
        {QStringLiteral("08i-connection-reconnecting"),
         [] {
             // Only the simulated backend can drop on request. With another one the cast gives
             // null, nothing is dropped here and the step waits for a reconnect that it did not
             // cause.
             if (auto *simulated =
                     qobject_cast<SimulatedBackend *>(VpnManager::sharedManager().backend()))
                 simulated->drop();
         },
         [] { return connectionPane()->reconnectPolicy()->isReconnecting(); }, mainWindow, 150},
        {QString(),
         {},
         [] {
             // Waits until the tunnel is back and the policy has finished its repair, so that the
             // dialogs below are not photographed over a reconnecting screen.
             return connectionShows(ConnectionCycle::Display::Connected) &&
                    !connectionPane()->reconnectPolicy()->isReconnecting();
         },
         mainWindow,
         600},
        {QStringLiteral("08c-binding-offer"),
         [] {
             // The form runs its own modal loop; start it from the event loop.
             QTimer::singleShot(0, [] { PhoneBindingPrompts::show<PhoneBindingDialog>(); });
         },
         [] { return bindingForm() && bindingForm()->captchaPicturesLoaded() > 0; }, mainWindow,
         400},
        {QStringLiteral("08d-binding-form"),
         [] {
             // Works on the form the step before left open: the offer laid over it is accepted
             // first, then sample values go into the fields.
             PhoneBindingDialog *form = bindingForm();
             form->acceptOffer();
             form->phoneNumberTextField->setText(QStringLiteral("13912345678"));
             form->captchaField->setText(QStringLiteral("4821"));
         },
         {},
         mainWindow,
         400},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 200},
        {QStringLiteral("08e-no-time-left"),
         [] {
             // Called directly, the prompt would hold the action until it closed, and the polling
             // that is to notice it would not start. The zero timer lets the action return first.
             QTimer::singleShot(0,
                                [] { PromptWindow::runModal(new NoTimeLeftDialog, mainWindow()); });
         },
         [] { return ModalSession::modalWindow() != nullptr; }, mainWindow, 400},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 200},
        // The binding chain's other two windows: the offer before the form, the success after.
        {QStringLiteral("08f-binding-chooser"),
         [] {
             // The condition accepts any modal window, which is why the unnamed step before has to
             // close the previous one: a leftover dialog would be photographed under this name.
             QTimer::singleShot(0, [] { PhoneBindingPrompts::show<PhoneBindingOfferDialog>(); });
         },
         [] { return ModalSession::modalWindow() != nullptr; }, mainWindow, 400},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 200},
        {QStringLiteral("08g-binding-success"),
         [] { QTimer::singleShot(0, [] { PhoneBindingPrompts::show<PhoneBoundDialog>(); }); },
         [] { return ModalSession::modalWindow() != nullptr; }, mainWindow, 400},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 200},
        {QString(), [] { connectionPane()->connectButton->click(); },
         [] { return connectionShows(ConnectionCycle::Display::Idle); }, mainWindow, 300},
        {QStringLiteral("09-main-menu"),
         [] { WindowManager::instance().mainMenu()->showMoreMenu(); },
         {},
         mainWindow,
         500},
        {QStringLiteral("10-logout-confirmation"),
         [] {
             // The menu opened for the picture before may still be up, and shoot() would paint it
             // over this one too.
             if (QWidget *popup = QApplication::activePopupWidget())
                 popup->close();
             // The prompt runs its own modal loop; start it from the event loop.
             QTimer::singleShot(0,
                                [] { WindowManager::instance().centralWidget()->confirmLogout(); });
         },
         [] { return ModalSession::modalWindow() != nullptr; }, mainWindow, 500},
        {QString(), [] { ModalSession::stopModal(); }, {}, mainWindow, 200},
        {QStringLiteral("11-update-alert"),
         [] {
             // Pretends that the server offers the next build: a client of build 41 would be told
             // 42, so the check finds an update whatever build is running.
             LoginSession::share().setNetVersion(QString::number(ORVANEIP_BUILD_NUMBER + 1));
             WindowManager::instance().mainMenu()->checkUpdate();
         },
         [] { return mainWindow()->findChild<QMessageBox *>(QStringLiteral("AlertSheet")); },
         mainWindow, 400},
        {QString(),
         [] {
             // The alert is a message box under the main window and not a ModalSession window, so
             // it is closed by pressing its first button instead of by stopModal().
             if (auto *alert = mainWindow()->findChild<QMessageBox *>(QStringLiteral("AlertSheet")))
                 alert->buttons().value(0)->click();
         },
         {},
         mainWindow,
         200},
        // What the notification server was sent during the walk.
        {QStringLiteral("12-notifications"),
         {},
         {},
         [this]() -> QWidget * { return notificationCard(); },
         100},
    };
}

ScreenshotTour::~ScreenshotTour()
{
    // The handlers are registered for the whole program and point at this object, so they must not
    // outlive it.
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
}

// Called by Qt through its name, as registered in start(), so renaming it means changing the
// string there too. The address goes through redacted() before it is printed.
void ScreenshotTour::openUrl(const QUrl &url)
{
    // Pages are named, not opened: the tour runs on a machine nobody looks at.
    std::fprintf(stderr, "screenshots: would open %s\n",
                 qPrintable(BrowserOpener::redacted(url.toString())));
}

// Catches web links before any step can open one, makes the folder and builds the list. The first
// step runs from the event loop, so the caller can still connect to the finished signal after this
// returns.
void ScreenshotTour::start()
{
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    QDir().mkpath(m_directory);
    buildSteps();
    m_index = 0;
    QTimer::singleShot(0, this, &ScreenshotTour::runStep);
}

void ScreenshotTour::setNotifier(DesktopNotifier *notifier)
{
    // Keeps the texts in the order they were sent, for the card at the end of the walk. What was
    // sent before this connection is made is not on it.
    connect(notifier, &DesktopNotifier::notified, this,
            [this](const QString &, const QString &summary, const QString &body) {
                m_notifications.append({summary, body});
            });
}

// Builds the card anew at each call, from the notifications gathered so far. The tour keeps
// ownership, so the returned pointer is good until the next call or the tour's end.
QWidget *ScreenshotTour::notificationCard()
{
    // Drawn as a desktop shows them: the icon, the summary in bold, the body below.
    m_notificationCard = std::make_unique<QWidget>();
    m_notificationCard->setStyleSheet(
        QStringLiteral("QWidget#card{background:#2b3040;border-radius:8px;}"
                       "QLabel{color:white;font-size:13px;}QLabel#summary{font-weight:bold;}"));
    auto *layout = new QVBoxLayout(m_notificationCard.get());
    for (const auto &notification : m_notifications) {
        auto *card = new QWidget;
        // The name ties the widget to the card rule of the style sheet, and the attribute has a
        // plain QWidget paint the background that rule sets.
        card->setObjectName(QStringLiteral("card"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto *row = new QHBoxLayout(card);
        auto *icon = new QLabel;
        icon->setPixmap(Assets::image(QStringLiteral("OrvaneIP"), QSize(40, 40)));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        auto *summary = new QLabel(notification.first);
        summary->setObjectName(QStringLiteral("summary"));
        texts->addWidget(summary);
        texts->addWidget(new QLabel(notification.second));
        row->addLayout(texts, 1);
        layout->addWidget(card);
    }
    // The width is fixed first, so that adjustSize() works out the height for that width. The card
    // is not shown on screen; grab() lays it out and paints it.
    m_notificationCard->setFixedWidth(380);
    m_notificationCard->adjustSize();
    return m_notificationCard.get();
}

// Starts the step at m_index, or reports the result after the last one. Each step passes through
// at least one timer before coming back here, so a long list does not deepen the call stack.
void ScreenshotTour::runStep()
{
    if (m_index >= m_steps.size()) {
        Q_EMIT finished(m_ok);
        return;
    }
    if (m_steps[m_index].action)
        m_steps[m_index].action();
    // Each step gets the full time limit, counted from the end of its action.
    m_waitedMs = 0;
    waitUntilReady();
}

void ScreenshotTour::waitUntilReady()
{
    const Step &step = m_steps[m_index];
    // A step without a condition goes straight to its settling time.
    if (step.ready && !step.ready()) {
        m_waitedMs += PollMs;
        if (m_waitedMs > ReadyLimitMs) {
            std::fprintf(stderr, "screenshots: %s never became ready\n",
                         qPrintable(step.name.isEmpty() ? QStringLiteral("a step") : step.name));
            // Prints what is known about the stuck screen, since the walk may run where nobody can
            // look: the main window's size and visibility, then messages shown in the login
            // window, such as the reason for a refused login.
            QWidget *main = mainWindow();
            std::fprintf(stderr, "screenshots: main window %s\n",
                         main ? qPrintable(QStringLiteral("%1x%2 %3")
                                               .arg(main->width())
                                               .arg(main->height())
                                               .arg(main->isVisible() ? "shown" : "hidden"))
                              : "absent");
            for (Toast *toast : loginWindow()->findChildren<Toast *>())
                std::fprintf(stderr, "screenshots: login window says %s\n",
                             qPrintable(toast->message()));
            m_ok = false;
            // The walk stops here, because later steps would act on a screen that was not reached.
            Q_EMIT finished(false);
            return;
        }
        QTimer::singleShot(PollMs, this, &ScreenshotTour::waitUntilReady);
        return;
    }
    // Gives animations and late painting time to end. The condition is not tested again
    // afterwards, so it has to stay true through this delay.
    QTimer::singleShot(step.settleMs, this, &ScreenshotTour::shoot);
}

// Takes the picture of a named step, adds it to the audit and starts the next step; an unnamed one
// just moves on.
void ScreenshotTour::shoot()
{
    const Step &step = m_steps[m_index];
    if (!step.name.isEmpty()) {
        // Asked for now, because the window may have been created after the list was built.
        // Without one the picture stays empty, saving is reported as failed and the walk
        // continues.
        QWidget *window = step.window ? step.window() : nullptr;
        const QString file = QDir(m_directory).filePath(step.name + QStringLiteral(".png"));
        QPixmap picture = window ? window->grab() : QPixmap();
        // Pop-up menus and modal prompts are windows of their own: paint them where they
        // stand over the window.
        QList<QWidget *> above{QApplication::activePopupWidget(), ModalSession::modalWindow()};
        // Alert sheets are not known to ModalSession, so they are looked up among the window's
        // children.
        if (window)
            for (QMessageBox *sheet : window->findChildren<QMessageBox *>())
                above << sheet;
        QList<QWidget *> shown{window};
        for (QWidget *over : above) {
            // The list may hold nulls, when no menu or prompt is open, and the photographed window
            // itself; neither is painted.
            if (over && window && over != window && over->isVisible()) {
                QPainter painter(&picture);
                // Both positions are on the screen, so their difference is the place within the
                // picture: a window at (100, 50) and a prompt at (340, 210) put the prompt at
                // (240, 160).
                painter.drawPixmap(over->pos() - window->pos(), over->grab());
                shown << over;
            }
        }
        // The audit gets the same windows that went into the picture, so the two describe one
        // screen. A missing main window is skipped there.
        m_audit.record(step.name, shown);
        if (!picture.isNull() && picture.save(file)) {
            std::fprintf(stderr, "screenshots: %s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "screenshots: could not save %s\n", qPrintable(file));
            m_ok = false;
        }
    }
    ++m_index;
    runStep();
}
