// The complaint form against the reference service: the checks before anything is sent, in
// their order; the captcha picture loaded without blocking and paired by cookie; a complaint
// the service takes, and one it refuses.
#include "CatalogueService.h"

#include "Platform/NotificationCenter.h"
#include "UI/Connection/LineComplaintDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// The path the service records a complaint under; the tests filter the recorded posts by it to
// tell whether a complaint left the form.
const QString kComplain = QStringLiteral("api/ucenter/complain_line");
} // namespace

// Each test opens its own form through openForm(), drives it with mouse clicks and field texts,
// and reads the outcome from the toasts, the form's signals and what the service recorded. The
// service is started and logged in once and shared by the tests, so what one leaves there can be
// seen by the next.
class tst_ComplaintForm : public QObject
{
    Q_OBJECT
private:
    CatalogueService m_service;
    // Replaced by each openForm() and destroyed in cleanup(), so no test inherits another's title
    // or texts.
    std::unique_ptr<LineComplaintDialog> m_form;

    // A form for line 1005 in its city, shown, with its first captcha picture loaded.
    bool openForm()
    {
        m_form = std::make_unique<LineComplaintDialog>();
        m_form->lineId = QStringLiteral("1005");
        m_form->cityText = m_service.service()->lines().line(1005)->city;
        // Connected before show(), so that the first captchaLoaded cannot be missed.
        QSignalSpy loaded(m_form.get(), &LineComplaintDialog::captchaLoaded);
        m_form->resize(310, 260);
        m_form->show();
        // The window is up while the picture is still on its way.
        if (!m_form->isLoadingCaptcha())
            return false;
        if (!loaded.wait(CatalogueService::WaitMs))
            return false;
        // The signal's first argument tells whether the picture was loaded; a failed load makes
        // openForm() fail just as a timeout does.
        return loaded.first().first().toBool();
    }
    // The code belongs to the last picture the service made, so read it after captchaLoaded, and
    // again after each reload.
    QString captchaCode() const { return m_service.service()->lastCaptchaCode(); }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, none of which could work without
        // the session.
        QVERIFY(m_service.start());
        QVERIFY(m_service.login());
    }
    void cleanup()
    {
        // The form goes first, then the requests still under way are waited for, and only then are
        // the posts cleared; clearing earlier would let a late post show up in the next test.
        m_form.reset();
        clearToasts();
        QVERIFY(m_service.waitIdle());
        m_service.clearPosts();
    }

    void checksComeInTheirOrder_data()
    {
        QTest::addColumn<bool>("titled");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("verify");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no title") << false << "13800138000"
                                  << "1234"
                                  << "请选择吐槽标题";
        // All three entries are wrong here, and only the title is complained about: it is checked
        // first.
        QTest::newRow("no title, bad phone") << false << "abc"
                                             << ""
                                             << "请选择吐槽标题";
        // Ten letters are wrong in both kind and length. The wording expected differs from that
        // for ten digits, which shows that the kind is checked before the length.
        QTest::newRow("phone of letters") << true << "abcdefghij"
                                          << "1234"
                                          << "请输入正确手机号";
        QTest::newRow("phone of ten digits") << true << "1380013800"
                                             << "1234"
                                             << "请输入正确的手机号";
        QTest::newRow("no captcha") << true << "13800138000"
                                    << ""
                                    << "请输入验证码";
        // An empty phone passes, since the phone is optional; the check goes on to the captcha.
        QTest::newRow("no captcha, empty phone") << true << ""
                                                 << ""
                                                 << "请输入验证码";
    }
    void checksComeInTheirOrder()
    {
        QFETCH(bool, titled);
        QFETCH(QString, phone);
        QFETCH(QString, verify);
        QFETCH(QString, toast);
        QVERIFY(openForm());
        m_service.clearPosts();
        if (titled)
            QTest::mouseClick(m_form->connectSlowButton, Qt::LeftButton);
        m_form->phoneField->setText(phone);
        m_form->captchaField->setText(verify);
        QTest::mouseClick(m_form->sendButton, Qt::LeftButton);
        // The whole list is compared, so a second toast fails the test too: checking has to stop
        // at the first fault.
        QCOMPARE(toastMessages(), QStringList{toast});
        // Without this wait a post still on its way would be missed and the next check would pass
        // too early.
        QVERIFY(m_service.waitIdle());
        QVERIFY(m_service.postsTo(kComplain).isEmpty());
    }

    // At most one title is on, but none is allowed too, unlike an exclusive Qt button group, where
    // a click cannot switch the checked button off.
    void titlesExcludeEachOther()
    {
        QVERIFY(openForm());
        QTest::mouseClick(m_form->connectFailedButton, Qt::LeftButton);
        QTest::mouseClick(m_form->connectSlowButton, Qt::LeftButton);
        QVERIFY(!m_form->connectFailedButton->isChecked());
        QVERIFY(m_form->connectSlowButton->isChecked());
        // Switching the chosen title off leaves none.
        QTest::mouseClick(m_form->connectSlowButton, Qt::LeftButton);
        QVERIFY(!m_form->connectSlowButton->isChecked());
        QVERIFY(!m_form->connectFailedButton->isChecked());
    }

    void phoneCheckAtTheEndOfEditing_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("toast");
        // Only a text of full length is judged at this point: eleven letters are cleared with a
        // toast, while ten letters stay and are refused on sending.
        QTest::newRow("eleven letters are cleared") << "abcdefghijk"
                                                    << "" << true;
        QTest::newRow("ten letters stay") << "abcdefghij"
                                          << "abcdefghij" << false;
        QTest::newRow("digits stay") << "13800138000"
                                     << "13800138000" << false;
    }
    void phoneCheckAtTheEndOfEditing()
    {
        QFETCH(QString, phone);
        QFETCH(QString, kept);
        QFETCH(bool, toast);
        QVERIFY(openForm());
        m_form->phoneField->setText(phone);
        // Called directly because setText() does not make a line edit emit editingFinished.
        m_form->phoneEditingFinished();
        QCOMPARE(m_form->phoneField->text(), kept);
        QCOMPARE(toastMessages(), toast ? QStringList{"请输入正确手机号"} : QStringList());
    }

    void sentComplaintReachesTheService()
    {
        QVERIFY(openForm());
        QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        QSignalSpy sent(m_form.get(), &LineComplaintDialog::complaintSent);
        m_service.clearPosts();
        QTest::mouseClick(m_form->connectFailedButton, Qt::LeftButton);
        m_form->contentTextView->setPlainText("晚上经常断线");
        m_form->captchaField->setText(captchaCode());
        QTest::mouseClick(m_form->sendButton, Qt::LeftButton);
        QVERIFY(sent.wait(CatalogueService::WaitMs));

        const QList<QJsonObject> complaints = m_service.postsTo(kComplain);
        QCOMPARE(complaints.size(), 1);
        const QString city = m_service.service()->lines().line(1005)->city;
        // The objects must match exactly, so a missing or extra key fails. The line's city goes
        // out as "line_name", the id as a string, and the untouched phone as an empty string
        // rather than being left out.
        QCOMPARE(complaints.first(), (QJsonObject{{"line_name", city},
                                                  {"content", "晚上经常断线"},
                                                  {"line_id", "1005"},
                                                  {"phone", ""},
                                                  {"title", "连接失败"},
                                                  {"verify", captchaCode()}}));
        const QList<ServiceComplaint> taken = m_service.service()->complaints();
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().lineId, 1005);
        QCOMPARE(taken.first().title, "连接失败");

        bool notice = false;
        // Each "ShowHubMsg" overwrites the result, so the last one posted decides.
        for (const QList<QVariant> &post : posted) {
            if (post.at(0).toString() == "ShowHubMsg")
                notice = post.at(1).toMap().value("info").toString() == "吐槽成功";
        }
        QVERIFY(notice);
    }

    void refusalKeepsTheTextsAndBringsANewCaptcha()
    {
        QVERIFY(openForm());
        const QString first = captchaCode();
        const QPixmap firstPicture = m_form->captchaImage->pixmap();
        QSignalSpy loaded(m_form.get(), &LineComplaintDialog::captchaLoaded);
        QTest::mouseClick(m_form->connectSlowButton, Qt::LeftButton);
        m_form->contentTextView->setPlainText("很慢");
        m_form->phoneField->setText("13800138000");
        // Differs from the real code whatever that is: "4821" gives "0000", and "0000" gives
        // "1111".
        const QString wrong = first == "0000" ? "1111" : "0000";
        m_form->captchaField->setText(wrong);
        QTest::mouseClick(m_form->sendButton, Qt::LeftButton);
        QVERIFY(loaded.wait(CatalogueService::WaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(toastMessages(), QStringList{"验证码错误，请重新输入"}, 5000);

        QCOMPARE(m_form->contentTextView->toPlainText(), "很慢");
        QCOMPARE(m_form->phoneField->text(), "13800138000");
        QCOMPARE(m_form->captchaField->text(), wrong);
        QVERIFY(m_form->connectSlowButton->isChecked());
        QVERIFY(m_form->isVisible());
        // Not zero, because the complaint accepted in sentComplaintReachesTheService() may still
        // be listed; run alone, this test finds none.
        QVERIFY(m_service.service()->complaints().size() <= 1);
        // Either a different picture or a different code is proof enough of a reload.
        QVERIFY(m_form->captchaImage->pixmap().toImage() != firstPicture.toImage() ||
                captchaCode() != first);

        // The new picture's code is the one the service now expects.
        QSignalSpy sent(m_form.get(), &LineComplaintDialog::complaintSent);
        // Only the captcha is typed again; title, content and phone are those kept from the
        // refused attempt.
        m_form->captchaField->setText(captchaCode());
        QTest::mouseClick(m_form->sendButton, Qt::LeftButton);
        QVERIFY(sent.wait(CatalogueService::WaitMs));
    }

    void captchaPictureCanBeReplacedByAClick()
    {
        QVERIFY(openForm());
        const QString first = captchaCode();
        QSignalSpy loaded(m_form.get(), &LineComplaintDialog::captchaLoaded);
        QTest::mouseClick(m_form->captchaImage, Qt::LeftButton);
        // Checked right after the click, before waiting, so the load must begin within the click
        // itself.
        QVERIFY(m_form->isLoadingCaptcha());
        QVERIFY(loaded.wait(CatalogueService::WaitMs));
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(!m_form->captchaImage->pixmap().isNull());
        Q_UNUSED(first)
    }
};

// Runs the private slots in the order they are declared. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ComplaintForm)
#include "tst_ComplaintForm.moc"
