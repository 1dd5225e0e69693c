/*
 * Answers the line browser, the random pick and complaints about a line from the service's
 * catalogue. Handlers read their fields from the request, refuse bad input with a named reason,
 * and otherwise wrap catalogue data in a success answer. Listing and search share pageJson, so
 * both have the same shape. Only complaint stores something, and it does so after all its checks
 * have passed. install binds the handlers to their paths and access levels.
 */
#include "devservice/LineRoutes.h"

#include "devservice/ReferenceService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using Access = ReferenceService::Access;
constexpr auto Post = QHttpServerRequest::Method::Post;

// The line browser's "all lines" item stands for no filter.
QString filterValue(const QString &value)
{
    // LineCatalogue::page takes an empty name as no filter. Other names are trimmed because it
    // compares them whole.
    return value == QStringLiteral("全部线路") ? QString() : value.trimmed();
}

ServiceAnswer provinces(ReferenceService &service, ServiceRequest &)
{
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"),
                                  QJsonArray::fromStringList(service.lines().provinces()));
}

ServiceAnswer cities(ReferenceService &service, ServiceRequest &r)
{
    const QString province = r.text(QStringLiteral("province"));
    // Checked first because cities returns an empty list for an unknown province, which would
    // otherwise go out as a success.
    if (!service.lines().hasProvince(province))
        return ServiceAnswer::refusal(QStringLiteral("province"),
                                      QStringLiteral("没有这个省份的线路"));
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"),
                                  QJsonArray::fromStringList(service.lines().cities(province)));
}

QJsonObject pageJson(const LineCatalogue::Page &page)
{
    QJsonArray list;
    for (const CatalogueLine *l : page.lines)
        list.append(l->toListJson());
    // now_page is text while the other counts are numbers. pre_num is the fixed page size, even
    // for a search without a page, whose list can hold up to 100 lines.
    return QJsonObject{{QStringLiteral("total"), page.total},
                       {QStringLiteral("pre_num"), LineCatalogue::kPageSize},
                       {QStringLiteral("page_sum"), page.pageSum},
                       {QStringLiteral("now_page"), QString::number(page.nowPage)},
                       {QStringLiteral("list"), list}};
}

// A keyword takes precedence: when one is given, province and city are not read at all.
ServiceAnswer lineList(ReferenceService &service, ServiceRequest &r)
{
    const QString keyword = r.text(QStringLiteral("keyword")).trimmed();
    // A missing page means page 1, while a page that is present but yields no number leaves this
    // empty and is refused below.
    std::optional<qint64> page =
        r.hasParam(QStringLiteral("page")) ? r.number(QStringLiteral("page")) : qint64(1);
    // The upper bound keeps large numbers within int for the casts that follow. Page 0 passes and
    // is answered as page 1 by the catalogue.
    if (!page || *page > 1000000)
        return ServiceAnswer::refusal(QStringLiteral("params"), QStringLiteral("页码不正确"));
    // A search without a page is the line browser's: the first matches on one page.
    if (!keyword.isEmpty())
        return ServiceAnswer::success(
            QStringLiteral("1"), QStringLiteral("获取成功"),
            pageJson(service.lines().search(keyword, r.hasParam(QStringLiteral("page"))
                                                         ? std::optional<int>(int(*page))
                                                         : std::nullopt)));
    return ServiceAnswer::success(
        QStringLiteral("1"), QStringLiteral("获取成功"),
        pageJson(service.lines().page(filterValue(r.text(QStringLiteral("province"))),
                                      filterValue(r.text(QStringLiteral("city"))), int(*page))));
}

ServiceAnswer randomLine(ReferenceService &service, ServiceRequest &r)
{
    // The session named in the body must be the one the request was accepted under.
    if (r.text(QStringLiteral("session_id")) != r.sessionId)
        return ServiceAnswer::refusal(QStringLiteral("session"), QStringLiteral("会话信息不一致"));
    // The caller's address lets a catalogue of given lines skip the line this request came
    // through. The result is dereferenced directly, so the catalogue must hold at least one line.
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("获取成功"),
                                  service.lines().randomLine(r.peerAddress())->toRandomJson());
}

// Checks run in a fixed order and the first failure decides the answer. The captcha comes last, so
// a wrong title, line, phone or content is refused before the captcha store is asked.
ServiceAnswer complaint(ReferenceService &service, ServiceRequest &r)
{
    static const QStringList titles{QStringLiteral("连接失败"), QStringLiteral("连接速度过慢")};
    // A leading 1 and ten more digits, eleven in all.
    static const QRegularExpression phonePattern(QStringLiteral("^1[0-9]{10}$"));
    ServiceComplaint c;
    c.title = r.text(QStringLiteral("title"));
    c.content = r.text(QStringLiteral("content"));
    c.phone = r.text(QStringLiteral("phone"));
    c.lineName = r.text(QStringLiteral("line_name"));
    if (!titles.contains(c.title))
        return ServiceAnswer::refusal(QStringLiteral("title"), QStringLiteral("请选择吐槽标题"));
    const auto lineId = r.number(QStringLiteral("line_id"));
    // A missing or unreadable id and an id outside the catalogue both end as null, so they share
    // one refusal.
    const CatalogueLine *line = lineId ? service.lines().line(*lineId) : nullptr;
    if (!line)
        return ServiceAnswer::refusal(QStringLiteral("line"), QStringLiteral("线路不存在"));
    // The phone is optional; only one that was filled in is checked.
    if (!c.phone.isEmpty() && !phonePattern.match(c.phone).hasMatch())
        return ServiceAnswer::refusal(QStringLiteral("phone"),
                                      QStringLiteral("请输入正确的手机号"));
    // size counts UTF-16 units, so 500 common Chinese characters pass and 501 do not, while a
    // character outside the basic plane counts as two.
    if (c.content.size() > 500)
        return ServiceAnswer::refusal(QStringLiteral("content"),
                                      QStringLiteral("吐槽内容不能超过500字"));
    if (!service.captchas().check(r.cookie(QString::fromLatin1(CaptchaStore::kCookieName)),
                                  r.text(QStringLiteral("verify")), service.now()))
        return ServiceAnswer::refusal(QStringLiteral("verify"),
                                      QStringLiteral("验证码错误，请重新输入"));
    // The account, line id and time come from the service's own records and clock. The line name,
    // by contrast, is kept as the client sent it.
    c.uid = r.account->id;
    c.lineId = line->id;
    c.time = service.now();
    service.addComplaint(c);
    return ServiceAnswer::success(QStringLiteral("1"), QStringLiteral("吐槽成功"));
}

} // namespace

void LineRoutes::install(ReferenceService &service)
{
    // The returned lambda holds a reference to the service and a copy of the function pointer, so
    // the service must outlive the routes.
    auto bind = [&service](ServiceAnswer (*f)(ReferenceService &, ServiceRequest &)) {
        return [&service, f](ServiceRequest &r) { return f(service, r); };
    };
    service.addRoute(QStringLiteral("api/server/get_province"), Post, Access::Signed,
                     bind(provinces));
    service.addRoute(QStringLiteral("api/server/get_city"), Post, Access::Signed, bind(cities));
    service.addRoute(QStringLiteral("api/server/get_server_list_mac"), Post, Access::Signed,
                     bind(lineList));
    // This route and the next need Access::Session because their handlers use r.sessionId and
    // r.account; complaint dereferences the account without a null check.
    service.addRoute(QStringLiteral("api/server/get_rand_srv"), Post, Access::Session,
                     bind(randomLine));
    service.addRoute(QStringLiteral("api/ucenter/complain_line"), Post, Access::Session,
                     bind(complaint));
}
