// The typing rules every answer record follows: a field takes its value from the key of the same
// name, and a missing key, a null or a value of the wrong JSON type leaves it absent.
#include "Network/AccountCheckReply.h"
#include "Network/LastOrderReply.h"
#include "Network/LineListReply.h"
#include "Network/LoginReply.h"
#include "Network/PackageListReply.h"
#include "Network/PlaceListReply.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that doesn't parse, or isn't an object, gives an empty object without an error. A typing
// mistake in a test's literal would therefore look like absent fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// Most tests read text or an object into a record and then look at its optional fields; two also
// write the record back with toObject(). Mistyped parts are expected to vanish without spoiling
// the rest, while a body that isn't a JSON object fails as a whole.
class tst_JsonRecord : public QObject
{
    Q_OBJECT
private slots:
    void fieldTypes_data();
    void fieldTypes();
    void lineListPage();
    void envelope_data();
    void envelope();
    void listsSkipMistypedElements();
    void writesBackWhatItRead();
    void nonObjectBodiesAreErrors_data();
    void nonObjectBodiesAreErrors();
};

// One line field of each kind against values of each JSON type. "expected" is the field as the
// mapper writes it back, or absent (undefined).
void tst_JsonRecord::fieldTypes_data()
{
    // The value and expected columns hold raw JSON text, so quotes inside them matter: 7 is a
    // number and "7" is a string. An expected column with no characters means that the field must
    // be absent.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // string field
    QTest::newRow("string takes a string") << "name"
                                           << R"("北京-01")"
                                           << R"("北京-01")";
    // There is no conversion between types: 12 doesn't become the text "12".
    QTest::newRow("string refuses a number") << "name"
                                             << "12"
                                             << "";
    QTest::newRow("string refuses a boolean") << "name"
                                              << "true"
                                              << "";
    QTest::newRow("string refuses null") << "name"
                                         << "null"
                                         << "";
    QTest::newRow("string refuses an object") << "name"
                                              << R"({"a":1})"
                                              << "";
    // The expected text here is two quote characters, not nothing, so fieldTypes() takes the
    // branch for a present field.
    QTest::newRow("empty string is present") << "name"
                                             << R"("")"
                                             << R"("")";
    // integer field
    QTest::newRow("integer takes a number") << "sort"
                                            << "7"
                                            << "7";
    QTest::newRow("integer refuses a string") << "sort"
                                              << R"("7")"
                                              << "";
    // The value is larger than 2147483647, the limit of a signed 32-bit integer, so a narrower
    // field couldn't return it unchanged.
    QTest::newRow("integer is 64-bit") << "update_time"
                                       << "1766055000123"
                                       << "1766055000123";
    // A false must not be read as 0.
    QTest::newRow("integer refuses a boolean") << "sort"
                                               << "false"
                                               << "";
    // number field keeps integers and fractions as they came
    QTest::newRow("number keeps a fraction") << "load"
                                             << "37.5"
                                             << "37.5";
    QTest::newRow("number keeps an integer") << "load"
                                             << "40"
                                             << "40";
    QTest::newRow("number refuses a string") << "load"
                                             << R"("37.5")"
                                             << "";
    QTest::newRow("number takes a negative") << "adsl_num"
                                             << "-3"
                                             << "-3";
}

void tst_JsonRecord::fieldTypes()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    // Builds a one-field object, for example {"sort":7} from the key sort and the value 7. Both
    // placeholders are filled in one call, so a percent sign in the value isn't substituted again.
    const QByteArray text = QStringLiteral("{\"%1\":%2}").arg(key, value).toUtf8();
    const auto line = JsonRecord::fromObject<ServiceLine>(json(text.constData()));
    const QJsonObject back = JsonRecord::toObject(line);
    if (expected.isEmpty()) {
        // An absent field is left out when written back, not written as null. On failure the whole
        // object is printed.
        QVERIFY2(!back.contains(key), qPrintable(QJsonDocument(back).toJson()));
    } else {
        // A JSON document needs an array or object at its top, so a bare value such as 37.5 is
        // parsed as [37.5] and then taken from index 0.
        const QJsonValue want =
            QJsonDocument::fromJson(QStringLiteral("[%1]").arg(expected).toUtf8()).array().at(0);
        QCOMPARE(back.value(key), want);
    }
    // Nothing else appears from nowhere.
    QVERIFY(back.size() <= 1);
}

void tst_JsonRecord::lineListPage()
{
    // Well-typed and mistyped fields sit side by side in this page. now_page and sort have the
    // wrong type, and each must cost only itself, not the page or the line around it.
    const auto page = JsonRecord::fromJson<LineListReply>(R"({
        "code": "", "msg": "ok", "ret": 0,
        "ret_data": {"total": 3000, "pre_num": 100, "page_sum": 30, "now_page": 2,
                     "list": [{"id": 101, "name": "广州-3", "city": "广州", "ip": "127.0.3.4",
                               "load": 37.5, "sort": "2", "is_static": "false"}]}})");
    QVERIFY(page);
    QCOMPARE(page->ret, qint64(0));
    QCOMPARE(page->msg, QStringLiteral("ok"));
    const LinePage &data = *page->ret_data;
    QCOMPARE(data.page_sum->toInteger(), qint64(30));
    QVERIFY2(!data.now_page, "now_page sent as a number stays absent");
    // The total arrived as a number, yet it can also be read as text, with the same digits.
    QCOMPARE(data.total->toText(), QStringLiteral("3000"));
    QCOMPARE(data.list->size(), 1);
    const ServiceLine &line = data.list->first();
    QCOMPARE(line.id->toText(), QStringLiteral("101"));
    QCOMPARE(*line.name, QStringLiteral("广州-3"));
    QCOMPARE(line.load->toDouble(), 37.5);
    // The fraction survives: 37.5 is neither rounded nor marked as an integer, and its text form
    // is still 37.5.
    QVERIFY(!line.load->isInteger());
    QCOMPARE(line.load->toText(), QStringLiteral("37.5"));
    QVERIFY2(!line.sort, "sort sent as a string stays absent");
    // This field is text, so the string "false" is kept as it came and isn't turned into a
    // boolean.
    QCOMPARE(*line.is_static, QStringLiteral("false"));
    QVERIFY(!line.province);
}

void tst_JsonRecord::envelope_data()
{
    // ret is compared only where hasRet is true; in the other rows its 0 is just a filler.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasRet");
    QTest::addColumn<qint64>("ret");
    QTest::addColumn<bool>("hasRetData");

    QTest::newRow("no ret_data") << QByteArray(R"({"ret":1,"code":"x","msg":"m"})") << true
                                 << qint64(1) << false;
    // The text "0" isn't accepted as ret, but the valid ret_data beside it is still read.
    QTest::newRow("ret as text") << QByteArray(R"({"ret":"0","ret_data":{"vip":true}})") << false
                                 << qint64(0) << true;
    // An array where an object belongs leaves ret_data absent, and the answer itself remains valid
    // with ret 0.
    QTest::newRow("ret_data of the wrong type")
        << QByteArray(R"({"ret":0,"ret_data":[1,2]})") << true << qint64(0) << false;
    QTest::newRow("ret_data null")
        << QByteArray(R"({"ret":0,"ret_data":null})") << true << qint64(0) << false;
    // An object without any keys is a valid answer with everything absent, unlike the bodies in
    // nonObjectBodiesAreErrors().
    QTest::newRow("empty object") << QByteArray("{}") << false << qint64(0) << false;
}

void tst_JsonRecord::envelope()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, hasRet);
    QFETCH(qint64, ret);
    QFETCH(bool, hasRetData);

    const auto answer = JsonRecord::fromJson<AccountCheckReply>(body);
    QVERIFY(answer);
    QCOMPARE(answer->ret.has_value(), hasRet);
    // Reading an empty optional is undefined, so the value is looked at only when it should be
    // there.
    if (hasRet)
        QCOMPARE(*answer->ret, ret);
    QCOMPARE(answer->ret_data.has_value(), hasRetData);
}

void tst_JsonRecord::listsSkipMistypedElements()
{
    // The 3 and the null are dropped, and the two strings keep their order.
    const auto provinces =
        JsonRecord::fromJson<PlaceListReply>(R"({"ret":0,"ret_data":["北京",3,null,"上海"]})");
    QCOMPARE(*provinces->ret_data, QStringList({QStringLiteral("北京"), QStringLiteral("上海")}));

    const auto packages = JsonRecord::fromJson<PackageListReply>(
        R"({"ret":0,"ret_data":[{"id":3,"name":"月卡","show_price":"30"},"junk",{"id":4}]})");
    // The string "junk" is removed without leaving a gap, so the package with id 4 moves from
    // index 2 to index 1.
    QCOMPARE(packages->ret_data->size(), 2);
    QCOMPARE(packages->ret_data->at(0).id->toText(), QStringLiteral("3"));
    QCOMPARE(*packages->ret_data->at(0).show_price, QStringLiteral("30"));
    QVERIFY(!packages->ret_data->at(1).name);

    // The login payload is untyped and keeps whatever came.
    const auto login = JsonRecord::fromJson<LoginReply>(R"({"ret":0,"ret_data":[1,"a"]})");
    QVERIFY(login->ret_data->isArray());
}

void tst_JsonRecord::writesBackWhatItRead()
{
    // Each value here has the type its field takes. One mistyped or unknown key would be lost on
    // reading and make the final comparison fail.
    const QJsonObject in = json(R"({"code":"","msg":"ok","ret":0,"ret_data":{"info":"月卡",
        "user":{"expire_time":"2027-01-01","s_vip_time":1798761600,"last_time":12.5,
                "last_time_type":"天"}}})");
    const auto answer = JsonRecord::fromObject<LastOrderReply>(in);
    // The fraction 12.5 and the whole number 1798761600 are both checked in the record, so the
    // round trip can't succeed on the outer fields alone.
    QCOMPARE(answer.ret_data->user->last_time->toDouble(), 12.5);
    QCOMPARE(answer.ret_data->user->s_vip_time->toInteger(), qint64(1798761600));
    // Object comparison doesn't depend on key order, but an extra null written for an absent field
    // would break it.
    QCOMPARE(JsonRecord::toObject(answer), in);
}

void tst_JsonRecord::nonObjectBodiesAreErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("html page") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    QTest::newRow("empty body") << QByteArray();
    // This body is valid JSON, so the parser accepts it; it fails because its top level isn't an
    // object.
    QTest::newRow("array") << QByteArray("[1,2]");
    // The text up to the break contains a complete ret of 0, which must not be handed out as a
    // partial answer.
    QTest::newRow("truncated") << QByteArray(R"({"ret":0,"ret_data":{)");
}

void tst_JsonRecord::nonObjectBodiesAreErrors()
{
    QFETCH(QByteArray, body);
    QString error;
    // Failure shows in two ways that must agree: an empty result and a filled error text.
    QVERIFY(!JsonRecord::fromJson<ReplyEnvelope>(body, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_JsonRecord)
#include "tst_JsonRecord.moc"
