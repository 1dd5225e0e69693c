/*
 * Builds the service's lines from a seed and answers filters, searches and picks over them. The
 * constructor fills the province table and the line vector together; serveOnly can later replace
 * both with lines that parseServedLines has read. Ids run without gaps from 1001 in vector order,
 * and line relies on that to turn an id into an index. Page, search and the picks hand out
 * pointers into the vector, which are good only until addLine or serveOnly changes it. randomLine
 * is not const, because it moves a generator or the turn counter on.
 */
#include "devservice/LineCatalogue.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Thirty-one provinces, autonomous regions and municipalities with ten cities (districts
// for the municipalities) each.
const char *const kRegions[][11] = {
    {"北京", "东城", "西城", "朝阳", "海淀", "丰台", "石景山", "通州", "顺义", "昌平", "大兴"},
    {"天津", "和平", "河西", "南开", "河东", "河北", "红桥", "滨海新区", "东丽", "西青", "武清"},
    {"上海", "黄浦", "徐汇", "长宁", "静安", "普陀", "虹口", "杨浦", "浦东新区", "闵行", "宝山"},
    {"重庆", "渝中", "江北", "南岸", "九龙坡", "沙坪坝", "渝北", "巴南", "万州", "涪陵", "永川"},
    {"河北", "石家庄", "唐山", "秦皇岛", "邯郸", "邢台", "保定", "张家口", "承德", "沧州", "廊坊"},
    {"山西", "太原", "大同", "阳泉", "长治", "晋城", "朔州", "晋中", "运城", "忻州", "临汾"},
    {"内蒙古", "呼和浩特", "包头", "乌海", "赤峰", "通辽", "鄂尔多斯", "呼伦贝尔", "巴彦淖尔",
     "乌兰察布", "锡林浩特"},
    {"辽宁", "沈阳", "大连", "鞍山", "抚顺", "本溪", "丹东", "锦州", "营口", "阜新", "辽阳"},
    {"吉林", "长春", "吉林", "四平", "辽源", "通化", "白山", "松原", "白城", "延吉", "珲春"},
    {"黑龙江", "哈尔滨", "齐齐哈尔", "鸡西", "鹤岗", "双鸭山", "大庆", "伊春", "佳木斯", "牡丹江",
     "绥化"},
    {"江苏", "南京", "无锡", "徐州", "常州", "苏州", "南通", "连云港", "淮安", "盐城", "扬州"},
    {"浙江", "杭州", "宁波", "温州", "嘉兴", "湖州", "绍兴", "金华", "衢州", "舟山", "台州"},
    {"安徽", "合肥", "芜湖", "蚌埠", "淮南", "马鞍山", "淮北", "铜陵", "安庆", "黄山", "阜阳"},
    {"福建", "福州", "厦门", "莆田", "三明", "泉州", "漳州", "南平", "龙岩", "宁德", "福清"},
    {"江西", "南昌", "景德镇", "萍乡", "九江", "新余", "鹰潭", "赣州", "吉安", "宜春", "上饶"},
    {"山东", "济南", "青岛", "淄博", "枣庄", "东营", "烟台", "潍坊", "济宁", "泰安", "威海"},
    {"河南", "郑州", "开封", "洛阳", "平顶山", "安阳", "鹤壁", "新乡", "焦作", "濮阳", "许昌"},
    {"湖北", "武汉", "黄石", "十堰", "宜昌", "襄阳", "鄂州", "荆门", "孝感", "荆州", "黄冈"},
    {"湖南", "长沙", "株洲", "湘潭", "衡阳", "邵阳", "岳阳", "常德", "张家界", "益阳", "郴州"},
    {"广东", "广州", "深圳", "珠海", "汕头", "佛山", "韶关", "湛江", "肇庆", "江门", "东莞"},
    {"广西", "南宁", "柳州", "桂林", "梧州", "北海", "防城港", "钦州", "贵港", "玉林", "百色"},
    {"海南", "海口", "三亚", "三沙", "儋州", "琼海", "文昌", "万宁", "东方", "五指山", "陵水"},
    {"四川", "成都", "自贡", "攀枝花", "泸州", "德阳", "绵阳", "广元", "遂宁", "内江", "乐山"},
    {"贵州", "贵阳", "六盘水", "遵义", "安顺", "毕节", "铜仁", "凯里", "都匀", "兴义", "仁怀"},
    {"云南", "昆明", "曲靖", "玉溪", "保山", "昭通", "丽江", "普洱", "临沧", "大理", "景洪"},
    {"西藏", "拉萨", "日喀则", "昌都", "林芝", "山南", "那曲", "阿里", "江孜", "当雄", "墨竹工卡"},
    {"陕西", "西安", "铜川", "宝鸡", "咸阳", "渭南", "延安", "汉中", "榆林", "安康", "商洛"},
    {"甘肃", "兰州", "嘉峪关", "金昌", "白银", "天水", "武威", "张掖", "平凉", "酒泉", "庆阳"},
    {"青海", "西宁", "海东", "格尔木", "德令哈", "玉树", "同仁", "共和", "门源", "贵德", "玛沁"},
    {"宁夏", "银川", "石嘴山", "吴忠", "固原", "中卫", "灵武", "青铜峡", "贺兰", "永宁", "平罗"},
    {"新疆", "乌鲁木齐", "克拉玛依", "吐鲁番", "哈密", "昌吉", "库尔勒", "阿克苏", "喀什", "伊宁",
     "石河子"},
};

// Indexed modulo 3 in the constructor, so adding a carrier means changing that divisor too.
const char *const kCarriers[] = {"电信", "联通", "移动"};

} // namespace

// The seed starts two separate generators: the local gen shapes the lines, and m_random serves the
// later picks in randomLine. Picks therefore do not depend on how many values the generation drew.
LineCatalogue::LineCatalogue(quint32 seed) : m_random(seed)
{
    for (const auto &region : kRegions) {
        Province p;
        p.name = QString::fromUtf8(region[0]);
        // Column 0 is the province name and columns 1 to 10 are its cities, so each row needs all
        // eleven entries.
        for (int c = 1; c < 11; ++c)
            p.cities << QString::fromUtf8(region[c]);
        m_provinces << p;
    }

    QRandomGenerator gen(seed);
    const int cityCount = int(m_provinces.size()) * 10;
    // With 31 provinces there are 310 cities, and 3000 - 9 * 310 leaves 210. The first 210 cities
    // get ten lines and the other 100 get nine, 2100 + 900 = 3000. This works only while
    // kLineCount lies between nine and ten times the number of cities.
    const int extra = kLineCount - 9 * cityCount; // this many cities get a tenth line
    const qint64 epoch = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    m_lines.reserve(kLineCount);
    int cityIndex = 0;
    for (const Province &p : std::as_const(m_provinces)) {
        for (const QString &city : p.cities) {
            const int count = 9 + (cityIndex < extra ? 1 : 0);
            for (int n = 1; n <= count; ++n) {
                // The index of the line about to be added, taken before the push_back; id and
                // address both derive from it.
                const int i = int(m_lines.size());
                CatalogueLine l;
                l.id = 1001 + i;
                l.province = p.name;
                l.city = city;
                // Adding cityIndex shifts the starting carrier from city to city. City 0 begins at
                // (0 + 1) % 3 = 1 and city 1 at 2.
                l.isp = QString::fromUtf8(kCarriers[(cityIndex + n) % 3]);
                l.name = QStringLiteral("%1%2%3").arg(city, l.isp).arg(n, 2, 10, QLatin1Char('0'));
                l.ip = QStringLiteral("127.16.%1.%2").arg(i / 250).arg(i % 250 + 2);
                l.ipNum = l.ip;
                // Load in percent; every fourth line has a half percent.
                l.load = gen.bounded(3, 96) + (gen.bounded(4) == 0 ? 0.5 : 0.0);
                // True for four lines in five on average. The draws from gen form one sequence, so
                // adding or removing one here shifts the figures of the lines that follow.
                l.superLine = gen.bounded(5) != 0;
                l.level = 1 + gen.bounded(3);
                // A whole number of days, 0 to 299, after the start of 2024 in UTC.
                l.createTime = epoch + gen.bounded(300) * 86400;
                l.currentConnect = int(l.load * 2);
                l.historyConnect = 500 + gen.bounded(20000);
                l.failConnect = gen.bounded(40);
                l.adslNum = 1 + gen.bounded(8);
                m_lines.push_back(l);
            }
            // Counts cities across all provinces and is not reset for each one, so the tenth lines
            // all fall in the first 21 provinces.
            ++cityIndex;
        }
    }
}

QStringList LineCatalogue::provinces() const
{
    QStringList names;
    for (const Province &p : m_provinces)
        names << p.name;
    return names;
}

QStringList LineCatalogue::cities(const QString &province) const
{
    for (const Province &p : m_provinces)
        if (p.name == province)
            return p.cities;
    return {};
}

bool LineCatalogue::hasProvince(const QString &province) const
{
    for (const Province &p : m_provinces)
        if (p.name == province)
            return true;
    return false;
}

// Filters by exact names, then cuts one page out of the matches. total and pageSum describe all
// matches, not just the lines returned.
LineCatalogue::Page LineCatalogue::page(const QString &province, const QString &city,
                                        int page) const
{
    QList<const CatalogueLine *> matching;
    for (const CatalogueLine &l : m_lines)
        if ((province.isEmpty() || l.province == province) && (city.isEmpty() || l.city == city))
            matching << &l;
    Page result;
    result.total = int(matching.size());
    // Rounds up: 21 matches give 3 pages, 20 give 2 and none give 0.
    result.pageSum = (result.total + kPageSize - 1) / kPageSize;
    // Numbers below 1 become 1, but there is no upper clamp. A page past the end keeps its number
    // and comes back with no lines.
    result.nowPage = std::max(1, page);
    const qsizetype first = qsizetype(result.nowPage - 1) * kPageSize;
    if (first < matching.size())
        result.lines = matching.mid(first, kPageSize);
    return result;
}

// Copies the first line for its place and figures, so the province table needs no change. The id
// follows the last one: after 3000 generated lines it is 4001, which keeps ids in step with the
// vector index.
void LineCatalogue::addLine(const QString &address)
{
    CatalogueLine line = m_lines.empty() ? CatalogueLine() : m_lines.front();
    line.id = m_lines.empty() ? 1 : m_lines.back().id + 1;
    line.ip = address;
    line.ipNum = address;
    line.superLine = true;
    m_lines.push_back(line);
}

LineCatalogue::Page LineCatalogue::search(const QString &keyword, std::optional<int> page) const
{
    const QString k = keyword.trimmed();
    QList<const CatalogueLine *> matching;
    for (const CatalogueLine &l : m_lines)
        if (l.name.contains(k, Qt::CaseInsensitive) || l.province == k || l.city.contains(k) ||
            l.isp == k || l.ip == k)
            matching << &l;
    Page result;
    result.total = int(matching.size());
    if (page) {
        // Paged like the filtered list, so that every match can be reached.
        result.pageSum = (result.total + kPageSize - 1) / kPageSize;
        result.nowPage = std::max(1, *page);
        const qsizetype first = qsizetype(result.nowPage - 1) * kPageSize;
        if (first < matching.size())
            result.lines = matching.mid(first, kPageSize);
        return result;
    }
    // Without a page number the list is cut at kSearchLimit while total keeps the full count: 150
    // matches give 100 lines, a total of 150 and one page.
    result.lines = matching.mid(0, kSearchLimit);
    result.pageSum = result.lines.isEmpty() ? 0 : 1;
    result.nowPage = 1;
    return result;
}

const CatalogueLine *LineCatalogue::line(qint64 id) const
{
    // Compared before subtracting: an id near the lowest integer must not overflow.
    if (id < 1001 || id - 1001 >= qint64(m_lines.size()))
        return nullptr;
    return &m_lines[size_t(id - 1001)];
}

// Stops at the first bad row and returns no partial list. The error pointer is written without a
// check, so callers must pass one. A list that is returned holds at least one line and no repeated
// address.
std::optional<QList<LineCatalogue::ServedLine>> LineCatalogue::parseServedLines(const QString &text,
                                                                                QString *error)
{
    QList<ServedLine> lines;
    QSet<QString> seen;
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < rows.size(); ++n) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString row = rows.at(n).trimmed();
        if (row.isEmpty() || row.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype blank = row.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString word = blank < 0 ? row : row.left(blank);
        const QHostAddress address(word);
        // Only literal addresses are accepted; a host name parses to a null address and is
        // refused. The row number counts from 1 and includes skipped rows, so it matches what an
        // editor shows.
        if (address.isNull()) {
            *error = QStringLiteral("row %1: not an IP address: %2").arg(n + 1).arg(word);
            return std::nullopt;
        }
        // Comparing the normal form catches one address written in two ways, such as ::1 and
        // 0:0:0:0:0:0:0:1. It is also the form stored, which matters because randomLine compares
        // addresses as text.
        const QString canonical = address.toString();
        if (seen.contains(canonical)) {
            *error = QStringLiteral("row %1: %2 is listed twice").arg(n + 1).arg(canonical);
            return std::nullopt;
        }
        seen.insert(canonical);
        lines.append({canonical, blank < 0 ? QString() : row.mid(blank).trimmed()});
    }
    if (lines.isEmpty()) {
        *error = QStringLiteral("no line is listed");
        return std::nullopt;
    }
    return lines;
}

void LineCatalogue::serveOnly(const QList<ServedLine> &lines)
{
    // The given lines take the places of the first generated ones, so each has a province, a
    // city, a carrier and figures; ids stay 1001, 1002, ...
    std::vector<CatalogueLine> kept;
    QList<Province> provinces;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        CatalogueLine l = m_lines[size_t(i % qsizetype(m_lines.size()))];
        l.id = 1001 + i;
        l.ip = lines.at(i).address;
        l.ipNum = l.ip;
        if (!lines.at(i).name.isEmpty())
            l.name = lines.at(i).name;
        l.superLine = true;
        kept.push_back(l);
        auto p = std::find_if(provinces.begin(), provinces.end(),
                              [&l](const Province &known) { return known.name == l.province; });
        // insert returns an iterator to the new entry; the old one may no longer be valid once the
        // list has grown.
        if (p == provinces.end())
            p = provinces.insert(provinces.end(), Province{l.province, {}});
        // The first ten generated lines share one city, so repeats are usual here and the city
        // must be listed once.
        if (!p->cities.contains(l.city))
            p->cities << l.city;
    }
    // Replaced only after the loop, because the loop copies its templates from the old vector.
    m_lines = std::move(kept);
    m_provinces = provinces;
    m_given = true;
    m_nextGiven = 0;
}

const CatalogueLine *LineCatalogue::randomLine(const QString &callerAddress)
{
    if (m_given) {
        // Round the given lines in turn, past the caller's own when there is another.
        for (size_t tried = 0; tried < m_lines.size(); ++tried) {
            const CatalogueLine &l = m_lines[m_nextGiven];
            // Moves on before the test, so a skipped line also uses up its turn. With lines A and
            // B, the turn at A and a caller on A, A is passed over, B is returned and the next
            // turn is A's again. The counter is shared by all callers.
            m_nextGiven = (m_nextGiven + 1) % m_lines.size();
            if (l.ipNum != callerAddress || m_lines.size() == 1)
                return &l;
        }
    }
    // A lightly loaded line, as a service balancing its users would pick.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const CatalogueLine &l = m_lines[size_t(m_random.bounded(int(m_lines.size())))];
        // Generated loads start at 3 to 95 whole percent and 57 of those 93 values are below 60,
        // so 20 tries nearly always find one.
        if (l.load < 60)
            return &l;
    }
    // Takes any line when the tries run out, so the result is never null as long as the catalogue
    // holds a line.
    return &m_lines[size_t(m_random.bounded(int(m_lines.size())))];
}
