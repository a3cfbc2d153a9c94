/*
 * Builds one HTML page about a set of monitors: a plan drawn as inline SVG, the findings of the
 * set checks, and tables of the monitors, their history and their parameters. The builder runs the
 * set checks in its constructor and keeps which monitors and rows they name; the sections then
 * read these sets and append to one HTML buffer in page order. A monitor's index in the input
 * vector ties the sections together and is shown as index plus 1. The history section reads what
 * AddHistory stores in a monitor, so that has to happen before the page is built.
 */
#include "Report.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "FileReplacement.h"
#include "History.h"
#include "HtmlText.h"
#include "LocalTime.h"
#include "Names.h"
#include "ParameterFormat.h"
#include "SetLogs.h"
#include "TextFormat.h"

namespace {

// ---- The plan: named places on a 600-unit-wide room seen from above, front at the top ----

constexpr int kPlanWidth = 620;
// Columns are 120 units apart, and the labels centred on them are wider than a symbol, which is
// why Clipped limits their text.
constexpr int kColumn[] = {70, 190, 310, 430, 550};  // left to right
constexpr int kRowFront = 75;
constexpr int kRowStep = 140;  // a symbol and up to four label lines
constexpr int kRowSubs = kRowFront + kRowStep;
constexpr int kRowSides = kRowSubs + kRowStep;
// With a step of 140 the rows come out at y 75, 215, 355 and 495. Plan takes a place with a larger
// y than this last one as outside the room.
constexpr int kRowRear = kRowSides + kRowStep;
// The listener sits at 310, 355, the middle of the sides row, a spot that kPlaces leaves free.
constexpr int kListenerX = kColumn[2];
constexpr int kListenerY = kRowSides;
// Sizes in plan units: the plan is about 350 px wide on a phone, so text needs 20 units to read.
constexpr int kSymbolRadius = 20;
// Half the distance between two neighbours' centres: they stand 46 apart, which leaves 6 units
// between symbols 40 wide.
constexpr int kSharedOffset = 23;  // monitors claiming one place stand side by side
constexpr int kLabelLine = 23;

// Layout compares `position` with the record's position text as a whole string, so a name spelled
// differently here would send its monitors to "Other positions".
struct Place {
  const char* position;
  int x;
  int y;
};

// Where each position of the table stands. The custom positions get a row of their own below
// the room, drawn only when used.
constexpr Place kPlaces[] = {
    {"L Front", kColumn[0], kRowFront}, {"L Inner", kColumn[1], kRowFront}, {"Center", kColumn[2], kRowFront},
    {"R Inner", kColumn[3], kRowFront}, {"R Front", kColumn[4], kRowFront}, {"L Sub", kColumn[0], kRowSubs},
    {"(C) Sub", kColumn[2], kRowSubs},  {"R Sub", kColumn[4], kRowSubs},    {"L Sur", kColumn[0], kRowSides},
    {"R Sur", kColumn[4], kRowSides},   {"LsChain", kColumn[0], kRowRear},  {"C Sur", 250, kRowRear},
    {"C Chain", 370, kRowRear},         {"RsChain", kColumn[4], kRowRear},
};
// The y of 0 is a placeholder. Layout sets the real row once it knows where the room ends, and
// adds these places to the plan when at least one of them is claimed.
constexpr Place kCustomPlaces[] = {
    {"CustSlaL", kColumn[1], 0},
    {"CustMast", kColumn[2], 0},
    {"CustSlaR", kColumn[3], 0},
};

// A place of the plan: where a position stands and the monitors that claim it.
struct PlanPlace {
  std::string title;  // the position, or what stands for it
  int x;
  int y;
  // Indices into the report's monitors, in input order. Empty means a free place, drawn as a
  // dashed circle.
  std::vector<size_t> monitors;
};

// Looks for "Sub" in the model text, case-sensitive; it decides between a square and a round
// symbol, not where the monitor stands.
bool IsSub(const ReadoutRecord& r) { return r.Type().find("Sub") != std::string::npos; }

// A text cut to what fits under a symbol of the plan (the list shows it whole), in characters of
// UTF-8, with an ellipsis where it was cut.
std::string Clipped(const std::string& text) {
  constexpr size_t kPlanTextMax = 12;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character. Skipping it counts characters
    // rather than bytes and keeps the cut from splitting one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The test strikes at the first byte of the 13th character: a text of 12 comes back whole, one
    // of 13 becomes its first 12 and the ellipsis.
    if (++characters > kPlanTextMax) return text.substr(0, i) + "\xE2\x80\xA6";
  }
  return text;
}

// Gives "1 monitor", "2 monitors" and "0 monitors"; the plural is a bare "s", so the noun has to
// be one that forms it that way.
std::string Count(size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// An empty text as a dash, so that a cell never stands empty.
std::string TextOrDash(const std::string& text) { return text.empty() ? std::string("\xE2\x80\x94") : text; }

// Builds one page from monitors it holds by reference: the caller's vector has to outlive the
// builder and keep its order until Build is done, or the indices stored by the constructor no
// longer fit.
class ReportBuilder {
 public:
  ReportBuilder(const std::vector<ReportMonitor>& monitors, const std::string& madeAt)
      : m_monitors(monitors), m_madeAt(madeAt) {
    // The members are copied in input order, so that an index in a finding's `odd` list is also an
    // index into m_monitors.
    std::vector<SetMember> set;
    set.reserve(monitors.size());
    for (const ReportMonitor& m : monitors) set.push_back(m.member);
    m_findings = CheckSet(set);
    for (const SetFinding& f : m_findings) {
      for (size_t i : f.odd) m_flagged.insert(i);
      // A global parameter finding also marks its row in the matrix; a finding of another kind
      // flags monitors alone. Both are sets, so a monitor named by several findings is still held
      // once.
      if (f.kind == FindingKind::GlobalParameter) m_differingRows.insert(f.row);
    }
  }

  // The sections append to the same buffer, so the order of these calls is the order on the page.
  // Their results rest on the constructor's findings, not on one another.
  std::string Build() {
    Head();
    m_html.Raw("<body><main>\n");
    Header();
    Plan();
    Checks();
    Monitors();
    History();
    Matrix();
    m_html.Raw("</main></body></html>\n");
    return m_html.Str();
  }

 private:
  const ReadoutRecord& RecordOf(size_t i) const { return m_monitors[i].member.record; }
  bool Flagged(size_t i) const { return m_flagged.count(i) != 0; }

  void Head() {
    // The policy has to allow inline styles, as the page and the plan both bring their rules in a
    // style element; without that the browser would drop them. Scripts, images and fonts fall
    // under the default and stay blocked.
    m_html.Raw(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Nothing outside this file is ever fetched, not even by a hostile text.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>Orv monitor set-up</title>\n<style>\n");
    // At widths up to 640 px the head of a .monitors table is hidden and a cell shows its
    // data-label in front of its text, so a new cell there needs that attribute and not just a
    // column heading. The print rules ask the browser to keep background colours, which carry the
    // marks of differing rows and flagged numbers.
    m_html.Raw(
        ":root{--ink:#1c2330;--muted:#5d6678;--line:#d7dbe2;--accent:#1f5fa8;--warn:#c2410c;--warnbg:#ffeedd}\n"
        "*{box-sizing:border-box}\n"
        "body{margin:0;font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"DejaVu Sans\",sans-serif;"
        "color:var(--ink);background:#f3f4f6}\n"
        "main{max-width:1060px;margin:0 auto;padding:14px}\n"
        "h1{font-size:1.45em;margin:4px 0 2px}h2{font-size:1.1em;margin:0 0 8px}\n"
        ".made{color:var(--muted);margin:0}\n"
        "section{background:#fff;border:1px solid var(--line);border-radius:8px;padding:12px 14px;margin:12px 0}\n"
        ".plan>svg{display:block;width:100%;max-width:580px;height:auto;margin:0 auto}\n"
        ".legend{display:flex;flex-wrap:wrap;gap:4px 18px;color:var(--muted);font-size:.9em;margin:8px 0 0;"
        "padding:0;list-style:none;justify-content:center}\n"
        ".legend li{display:flex;align-items:center;gap:5px}.legend svg{width:18px;height:18px;flex:none}\n"
        ".findings{margin:0;padding-left:1.2em}.findings li{margin:3px 0}\n"
        ".findings li::marker{color:var(--warn)}.ok{color:#15803d;margin:0}\n"
        "table{border-collapse:collapse;width:100%}\n"
        "th,td{text-align:left;padding:4px 8px;border-bottom:1px solid var(--line);vertical-align:top}\n"
        "thead th{font-size:.85em;color:var(--muted);font-weight:600}\n"
        ".num{display:inline-block;min-width:1.6em;padding:0 .35em;border-radius:1em;background:var(--accent);"
        "color:#fff;text-align:center;font-weight:700;font-size:.9em}\n"
        ".num.flag{background:var(--warn)}\n"
        ".monitors td{white-space:nowrap}.monitors td.file{white-space:normal;min-width:11em}\n"
        ".monitors td.long{white-space:normal;overflow-wrap:anywhere;min-width:6em}\n"
        ".dir{display:block;color:var(--muted);font-size:.85em}\n"
        ".wide{overflow-x:auto}\n"
        ".matrix{font:13px/1.35 ui-monospace,\"DejaVu Sans Mono\",Menlo,Consolas,monospace}\n"
        ".matrix td,.matrix th{padding:2px 8px;white-space:nowrap}.matrix td{border-left:1px solid var(--line)}\n"
        ".matrix thead th{font:600 12px/1.3 system-ui,sans-serif;white-space:normal;min-width:4.5em}\n"
        ".matrix tbody th{font-weight:400}\n"
        ".matrix tr.part th{font:700 13px/1.6 system-ui,sans-serif;background:#eef1f5;color:var(--ink)}\n"
        ".matrix tr.differs td,.matrix tr.differs th{background:var(--warnbg)}\n"
        ".matrix tr.differs th::after{content:\" \\2260\";color:var(--warn);font-weight:700}\n"
        ".matrix td.none{color:var(--muted)}\n"
        "@media (max-width:640px){main{padding:8px}section{padding:10px}\n"
        ".monitors thead{display:none}.monitors tr{display:block;border-bottom:2px solid var(--line);"
        "padding:6px 0}\n"
        ".monitors td{display:flex;gap:8px;border:0;padding:1px 0}\n"
        ".monitors td::before{content:attr(data-label);flex:0 0 6.5em;color:var(--muted)}\n"
        ".matrix{font-size:10.5px}.matrix td,.matrix th{padding:2px 3px}.matrix thead th{min-width:0;font-size:11px}\n"
        ".matrix .ser{display:none}.matrix tbody th{white-space:normal;min-width:7em}}\n"
        "@media print{@page{size:A4;margin:12mm}\n"
        "body{background:#fff;font-size:10pt}main{max-width:none;padding:0}\n"
        "section{border:0;border-radius:0;padding:0;margin:0 0 6mm}\n"
        ".plan{break-inside:avoid}.plan svg{max-width:150mm}\n"
        "tr{break-inside:avoid}h2{break-after:avoid}\n"
        ".wide{overflow:visible}.matrix{font-size:8pt}\n"
        "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n"
        "</style></head>\n");
  }

  // Two monitors and one finding read "2 monitors, 1 finding", followed by the made text; an empty
  // list of findings is put in words instead of a zero.
  void Header() {
    m_html.Raw("<header><h1>Orv monitor set-up</h1><p class=\"made\">")
        .Raw(Count(m_monitors.size(), "monitor") + ", ")
        .Raw(m_findings.empty() ? std::string("no differences") : Count(m_findings.size(), "finding"))
        .Raw(" &middot; ")
        .Text(m_madeAt)
        .Raw("</p></header>\n");
  }

  // ---- plan ----

  struct PlanLayout {
    // Room places first, then the custom ones if used, then the others; Plan no longer knows the
    // groups and goes by y.
    std::vector<PlanPlace> spots;
    int roomBottom = 0;
    int customRow = -1;  // rows below the room, -1 when not drawn
    int otherRow = -1;
    int height = 0;
  };

  // Works in two passes: the first hands the monitors to places, the second sets the rows below
  // the room, whose y depends on which places the first pass filled. Coordinates are therefore
  // final only in the returned layout.
  PlanLayout Layout() const {
    PlanLayout plan;
    std::vector<PlanPlace> spots;
    for (const Place& p : kPlaces) spots.push_back({p.position, p.x, p.y, {}});
    std::vector<PlanPlace> custom;
    for (const Place& p : kCustomPlaces) custom.push_back({p.position, p.x, 0, {}});
    std::vector<PlanPlace> others;
    for (size_t i = 0; i < m_monitors.size(); ++i) {
      // An unread identity yields an empty position, which equals no place's name, so the monitor
      // falls through to the group "identity not read" below.
      const std::string position = RecordOf(i).IdentityRead() ? RecordOf(i).Position() : std::string();
      bool placed = false;
      // The fixed places are tried first, and `placed` ends the search, so that a monitor lands in
      // one place. Several monitors may land in the same one and then share it.
      for (auto* list : {&spots, &custom})
        for (PlanPlace& s : *list)
          if (!placed && s.title == position) s.monitors.push_back(i), placed = true;
      if (placed) continue;
      // Positions outside the table, "No task" and monitors whose identity was not read.
      const std::string title = position.empty() ? std::string("identity not read") : position;
      for (PlanPlace& s : others)
        if (!placed && s.title == title) s.monitors.push_back(i), placed = true;
      // The first monitor with an unlisted title opens a place for it, with the inner braces
      // making a list of the single index i; later ones of that title join it above.
      if (!placed) others.push_back({title, 0, 0, {i}});
    }
    // The room ends below its rear row, closer when nobody stands there; rows outside it leave
    // room for their caption.
    const bool rearUsed = std::any_of(spots.begin(), spots.end(),
                                      [](const PlanPlace& s) { return s.y == kRowRear && !s.monitors.empty(); });
    // A used rear row needs space for its labels and puts the edge at 495 + 140 - 20 = 615.
    // Otherwise 495 + 45 = 540 is enough for its free-place circles.
    plan.roomBottom = rearUsed ? kRowRear + kRowStep - 20 : kRowRear + 45;
    // The captions are drawn 34 above their row's centre, so a distance of 75 puts them 41 below
    // the edge of the room.
    int y = plan.roomBottom + 75;
    const bool anyCustom =
        std::any_of(custom.begin(), custom.end(), [](const PlanPlace& s) { return !s.monitors.empty(); });
    if (anyCustom) {
      plan.customRow = y;
      // The whole custom row gets its y and is added even if one place is claimed, so the
      // unclaimed ones beside it appear as free.
      for (PlanPlace& s : custom) s.y = y;
      spots.insert(spots.end(), custom.begin(), custom.end());
      y += kRowStep;
    }
    if (!others.empty()) {
      plan.otherRow = y;
      for (size_t k = 0; k < others.size(); ++k) {
        others[k].x = kColumn[k % 5];
        // Five places go in a row: the seventh title has k = 6 and stands in column 1, at x 190,
        // one step further down.
        others[k].y = y + static_cast<int>(k / 5) * kRowStep;
      }
      // The places were filled row by row, so the last one is on the lowest row.
      y = others.back().y + kRowStep;
      spots.insert(spots.end(), others.begin(), others.end());
    }
    // Without rows below the room, 8 units of margin are left under its edge. Otherwise y is
    // already one step past the last row, and 30 are taken back: a custom row alone under an
    // unused rear row stands at 540 + 75 = 615, y moves on to 755 and the height is 725.
    plan.height = plan.customRow < 0 && plan.otherRow < 0 ? plan.roomBottom + 8 : y - 30;
    plan.spots = std::move(spots);
    return plan;
  }

  // Draws one monitor centred on x, y; the caller has already shifted x where a place is shared.
  // The number is the index plus 1, as in the tables.
  void Symbol(size_t monitor, int x, int y) {
    const bool flag = Flagged(monitor);
    const char* fill = flag ? "#c2410c" : "#1f5fa8";
    if (IsSub(RecordOf(monitor)))
      m_html.Raw(StringPrintf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"5\" fill=\"%s\"/>",
                              x - kSymbolRadius, y - kSymbolRadius, 2 * kSymbolRadius, 2 * kSymbolRadius, fill));
    else
      m_html.Raw(StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"%s\"/>", x, y, kSymbolRadius, fill));
    // SVG places text by its baseline, so 7 units below the centre bring the digits to about the
    // middle of the symbol.
    m_html.Raw(StringPrintf("<text x=\"%d\" y=\"%d\" class=\"n\">%d</text>", x, y + 7, static_cast<int>(monitor + 1)));
    // The badge sits 18 units right of and above the centre and comes last, because later SVG
    // elements cover earlier ones.
    if (flag)
      m_html.Raw(
          StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"10\" fill=\"#fff\" stroke=\"#c2410c\" stroke-width=\"2.5\"/>"
                       "<text x=\"%d\" y=\"%d\" class=\"bang\">!</text>",
                       x + kSymbolRadius - 2, y - kSymbolRadius + 2, x + kSymbolRadius - 2, y - kSymbolRadius + 8));
  }

  void Plan() {
    const PlanLayout plan = Layout();
    const std::vector<PlanPlace>& spots = plan.spots;
    const int roomBottom = plan.roomBottom;
    const int customRow = plan.customRow;
    const int otherRow = plan.otherRow;
    const int height = plan.height;
    m_html.Raw("<section class=\"plan\"><h2>Plan of the set-up</h2>\n");
    m_html.Raw(
        StringPrintf("<svg viewBox=\"0 0 %d %d\" role=\"img\" aria-label=\"Plan of the set-up seen from above\">\n",
                     kPlanWidth, height));
    m_html.Raw(
        "<style>text{font-family:system-ui,\"DejaVu Sans\",sans-serif;text-anchor:middle;fill:#1c2330}"
        ".p{font-size:23px;font-weight:700}.m{font-size:20px}.s{font-size:20px;fill:#5d6678}"
        ".n{font-size:19px;font-weight:700;fill:#fff}.bang{font-size:16px;font-weight:800;fill:#c2410c}"
        ".cap{font-size:16px;letter-spacing:4px;fill:#8a93a3}.grp{font-size:18px;fill:#5d6678;text-anchor:start}"
        ".empty{fill:none;stroke:#c4cad4;stroke-width:1.5;stroke-dasharray:3 3}</style>\n");
    // The room, its front and the listening position.
    m_html.Raw(
        StringPrintf("<rect x=\"6\" y=\"6\" width=\"%d\" height=\"%d\" rx=\"14\" fill=\"#f8fafc\" "
                     "stroke=\"#b8c0cc\" stroke-width=\"2\"/>\n",
                     kPlanWidth - 12, roomBottom - 6));
    m_html.Raw(StringPrintf("<text x=\"%d\" y=\"28\" class=\"cap\">FRONT</text>\n", kPlanWidth / 2));
    for (const PlanPlace& s : spots) {
      // The lines come before the listener and the symbols, which then cover their ends; drawn
      // later they would run across them. Places below the rear row are outside the room and get
      // no line.
      if (s.monitors.empty() || s.y > kRowRear) continue;
      m_html.Raw(
          StringPrintf("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#c9d3e3\" stroke-width=\"2\" "
                       "stroke-dasharray=\"6 5\"/>\n",
                       kListenerX, kListenerY, s.x, s.y));
    }
    m_html.Raw(
        StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"28\" fill=\"#fff\" stroke=\"#1c2330\" stroke-width=\"3\"/>"
                     "<circle cx=\"%d\" cy=\"%d\" r=\"8\" fill=\"#1c2330\"/>"
                     "<text x=\"%d\" y=\"%d\" class=\"m\">listening position</text>\n",
                     kListenerX, kListenerY, kListenerX, kListenerY, kListenerX, kListenerY + 56));
    if (customRow > 0)
      m_html.Raw(StringPrintf("<text x=\"12\" y=\"%d\" class=\"grp\">Custom</text>\n", customRow - 34));
    if (otherRow > 0)
      m_html.Raw(StringPrintf("<text x=\"12\" y=\"%d\" class=\"grp\">Other positions</text>\n", otherRow - 34));

    for (const PlanPlace& s : spots) {
      // A free place shows its circle without a name, and needs none of the label lines below.
      if (s.monitors.empty()) {
        m_html.Raw(StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"10\" class=\"empty\"/>\n", s.x, s.y));
        continue;
      }
      const int n = static_cast<int>(s.monitors.size());
      // The shifts are even about the place's centre: for three monitors 2k - 2 gives -2, 0 and 2,
      // so they stand at -46, 0 and +46.
      for (int k = 0; k < n; ++k)
        Symbol(s.monitors[static_cast<size_t>(k)], s.x + (2 * k - (n - 1)) * kSharedOffset, s.y);
      int y = s.y + kSymbolRadius + 25;
      m_html.Raw(StringPrintf("<text x=\"%d\" y=\"%d\" class=\"p\"%s>", s.x, y, n > 1 ? " fill=\"#c2410c\"" : ""))
          .Text(Clipped(s.title))
          .Raw(n > 1 ? StringPrintf(" \xC3\x97%d", n) : std::string())
          .Raw("</text>");
      for (size_t i : s.monitors) {
        y += kLabelLine;
        m_html.Raw(StringPrintf("<text x=\"%d\" y=\"%d\" class=\"m\">", s.x, y))
            .Text(Clipped(TextOrDash(RecordOf(i).Type())));
        // Monitors sharing a place get one line each, with type and serial number together. Three
        // of them end at 114 below the centre; with two lines each they would end at 183, past the
        // next row at 140.
        if (n > 1) m_html.Raw(" #").Text(Clipped(RecordOf(i).Serial()));
        m_html.Raw("</text>");
        if (n == 1) {
          y += kLabelLine;
          m_html.Raw(StringPrintf("<text x=\"%d\" y=\"%d\" class=\"s\">", s.x, y))
              .Text(Clipped(TextOrDash(RecordOf(i).Serial())));
          m_html.Raw("</text>");
        }
      }
      m_html.Raw("\n");
    }
    m_html.Raw("</svg>\n<ul class=\"legend\">");
    m_html.Raw(
        "<li><svg viewBox=\"0 0 20 20\"><circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"#1f5fa8\"/></svg>monitor, "
        "numbered as in the list</li>"
        "<li><svg viewBox=\"0 0 20 20\"><rect x=\"2\" y=\"2\" width=\"16\" height=\"16\" rx=\"3\" "
        "fill=\"#1f5fa8\"/></svg>subwoofer</li>"
        "<li><svg viewBox=\"0 0 20 20\"><circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"#c2410c\"/><text x=\"10\" y=\"15\" "
        "text-anchor=\"middle\" font-size=\"13\" font-weight=\"800\" fill=\"#fff\">!</text></svg>stands out in a set "
        "check"
        "</li>"
        "<li><svg viewBox=\"0 0 20 20\"><circle cx=\"10\" cy=\"10\" r=\"6\" fill=\"none\" stroke=\"#aab2bf\" "
        "stroke-dasharray=\"3 3\"/></svg>free position</li>");
    m_html.Raw("</ul></section>\n");
  }

  // ---- findings, monitors, matrix ----

  void Checks() {
    m_html.Raw("<section class=\"checks\"><h2>Set checks</h2>\n");
    if (m_findings.empty()) {
      m_html.Raw("<p class=\"ok\">no differences</p>");
    } else {
      m_html.Raw("<ul class=\"findings\">\n");
      // A summary is the set check's own text and so goes through Text, while the markup around it
      // goes through Raw.
      for (const SetFinding& f : m_findings) m_html.Raw("<li>").Text(f.summary).Raw("</li>\n");
      m_html.Raw("</ul>");
    }
    m_html.Raw("</section>\n");
  }

  // Uses the same flag and the same index plus 1 as Symbol, so a number in a table can be found on
  // the plan in the same colour.
  void Number(size_t i) {
    m_html.Raw(StringPrintf("<span class=\"num%s\">%d</span>", Flagged(i) ? " flag" : "", static_cast<int>(i + 1)));
  }

  // `label` and `cls` are put into attributes by Raw, so they have to be fixed texts of this code;
  // a monitor's own text belongs in `text`. Without `cls` the class attribute is left out.
  void Cell(const char* label, const std::string& text, const char* cls = nullptr) {
    m_html
        .Raw(StringPrintf("<td data-label=\"%s\"%s%s%s>", label, cls ? " class=\"" : "", cls ? cls : "",
                          cls ? "\"" : ""))
        .Text(TextOrDash(text))
        .Raw("</td>");
  }

  // The file name first, its folder below it, broken only after a slash.
  void SourceCell(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // For a path without a slash `slash` is npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the file name.
    m_html.Raw("<td data-label=\"Source\" class=\"file\">").Text(TextOrDash(path.substr(slash + 1)));
    if (slash != std::string::npos) {
      m_html.Raw("<span class=\"dir\">");
      size_t start = 0;
      // Cuts the folder after each slash up to the last one: "logs/set1/a.txt" gives "logs/" and
      // "set1/", then start is 10, past the slash at 9, and the loop ends. The wbr after each
      // piece is where a long path may break.
      for (size_t at = path.find_first_of("/\\"); start <= slash; at = path.find_first_of("/\\", start)) {
        m_html.Text(path.substr(start, at + 1 - start)).Raw("<wbr>");
        start = at + 1;
      }
      m_html.Raw("</span>");
    }
    m_html.Raw("</td>");
  }

  void Monitors() {
    m_html.Raw(
        "<section class=\"monitors\"><h2>Monitors</h2>\n<table><thead><tr><th>#</th><th>Position</th>"
        "<th>Model</th><th>Serial</th><th>FPGA</th><th>BOOT</th><th>APPL</th><th>TEST</th>"
        "<th>Source</th><th>Modified</th></tr></thead>\n<tbody>\n");
    for (size_t i = 0; i < m_monitors.size(); ++i) {
      const ReadoutRecord& r = RecordOf(i);
      m_html.Raw("<tr><td data-label=\"#\">");
      Number(i);
      m_html.Raw("</td>");
      // "long" lets the text wrap; the other cells of the table stay on one line, apart from the
      // source.
      Cell("Position", r.Position(), "long");
      Cell("Model", r.Type(), "long");
      Cell("Serial", r.Serial());
      Cell("FPGA Ver.", r.info[kInfoFpga]);
      Cell("BOOT Ver.", r.info[kInfoBoot]);
      Cell("APPL Ver.", r.info[kInfoAppl]);
      Cell("TEST Ver.", r.info[kInfoTest]);
      SourceCell(r.source);
      Cell("Modified", m_monitors[i].sourceTime, "time");
      m_html.Raw("</tr>\n");
    }
    m_html.Raw("</tbody></table></section>\n");
  }

  // When each monitor was read out before and what changed since, from its log's history.
  void History() {
    m_html.Raw(
        "<section class=\"monitors\"><h2>Since the last read-out</h2>\n<table><thead><tr><th>#</th>"
        "<th>Position</th><th>Serial</th><th>Read out before</th><th>Changed since</th></tr></thead>\n<tbody>\n");
    for (size_t i = 0; i < m_monitors.size(); ++i) {
      const ReportMonitor& m = m_monitors[i];
      // Numbered as in the list, not flagged again: the set checks are not about history.
      m_html.Raw(StringPrintf("<tr><td data-label=\"#\"><span class=\"num\">%d</span></td>", static_cast<int>(i + 1)));
      Cell("Position", RecordOf(i).Position(), "long");
      Cell("Serial", RecordOf(i).Serial());
      Cell("Read out before", m.readOutBefore.empty() ? "no earlier log in history" : m.readOutBefore, "time");
      m_html.Raw("<td data-label=\"Changed since\" class=\"long\">");
      // A dash means there was no earlier log to compare with, which is not the same as "no
      // changes", where an earlier log was found and matched.
      if (m.readOutBefore.empty())
        m_html.Text(TextOrDash(""));
      else if (m.changesSince.empty())
        m_html.Text("no changes");
      // The break goes in front of the second and later changes, so that no empty line is left at
      // the end.
      for (size_t c = 0; c < m.changesSince.size(); ++c) m_html.Raw(c > 0 ? "<br>" : "").Text(m.changesSince[c]);
      m_html.Raw("</td></tr>\n");
    }
    m_html.Raw("</tbody></table></section>\n");
  }

  void Matrix() {
    m_html.Raw("<section><h2>Parameters</h2>\n<div class=\"wide\"><table class=\"matrix\"><thead><tr><th>Row</th>");
    for (size_t i = 0; i < m_monitors.size(); ++i) {
      m_html.Raw("<th>");
      Number(i);
      m_html.Raw("<br>").Text(TextOrDash(RecordOf(i).Position())).Raw("<span class=\"ser\"><br>");
      m_html.Text(TextOrDash(RecordOf(i).Serial())).Raw("</span></th>");
    }
    m_html.Raw("</tr></thead>\n<tbody>\n");
    // One column more than there are monitors, for the row names at the left.
    const std::string span = " colspan=\"" + std::to_string(m_monitors.size() + 1) + "\"";
    for (int row = 0; row < kParameterCount; ++row) {
      // A section heading goes above row 0 and above the first row after the global ones, which
      // relies on the global parameters coming first in the row order.
      if (row == 0 || row == kGlobalParameterCount)
        m_html.Raw("<tr class=\"part\"><th" + span + ">")
            .Raw(std::string(ParameterSection(row)) + " parameters")
            .Raw("</th></tr>\n");
      m_html.Raw(m_differingRows.count(row) ? "<tr class=\"differs\"><th>" : "<tr><th>")
          .Text(RowNumberText(row) + LabelOf(row))
          .Raw("</th>");
      for (size_t i = 0; i < m_monitors.size(); ++i) {
        const ReadoutRecord& r = RecordOf(i);
        // A dash fills the column of a monitor whose parameters were not read through, while "?"
        // stands for a single row without a value in a read-out that was.
        if (!r.parametersRead) {
          m_html.Raw("<td class=\"none\">\xE2\x80\x94</td>");
          continue;
        }
        // The value decides what is shown, not the text: a row may hold a text and still have no
        // value.
        const ReadoutRow& cell = r.rows[static_cast<size_t>(row)];
        // A text that does not convert (a log of another version) shows as "?" as well.
        m_html.Raw(cell.value ? "<td>" : "<td class=\"none\">").Text(cell.value ? cell.text : "?").Raw("</td>");
      }
      m_html.Raw("</tr>\n");
    }
    m_html.Raw("</tbody></table></div></section>\n");
  }

  // The row's name from the first monitor that read it.
  std::string LabelOf(int row) const {
    for (size_t i = 0; i < m_monitors.size(); ++i)
      if (RecordOf(i).parametersRead) return RecordOf(i).rows[static_cast<size_t>(row)].label;
    // When no monitor has its parameters read, the rows stay in the table with their numbers and
    // no names.
    return std::string();
  }

  const std::vector<ReportMonitor>& m_monitors;
  std::string m_madeAt;
  std::vector<SetFinding> m_findings;
  std::set<size_t> m_flagged;
  std::set<int> m_differingRows;
  HtmlBuilder m_html;
};

}  // namespace

// The builder lives just for this expression, which is long enough for the reference it holds. The
// time comes in as finished text, so the clock is not read while the page is built.
std::string BuildReport(const std::vector<ReportMonitor>& monitors, const std::string& madeAt) {
  return ReportBuilder(monitors, madeAt).Build();
}

// Splits the path into the folder to search and the log's own name: "logs/a.txt" gives "logs" and
// "a.txt", a bare "a.txt" is looked up in ".". The monitor's record has to be filled beforehand,
// as the earlier read-out is compared with it.
void AddHistory(ReportMonitor& monitor, const std::string& logPath) {
  const size_t slash = logPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : logPath.substr(0, slash);
  const EarlierReadout earlier =
      EarlierReadoutOf(folder, logPath.substr(slash == std::string::npos ? 0 : slash + 1), monitor.member.record);
  monitor.readOutBefore = earlier.time;
  // Dropping old entries first lets a second call replace the history instead of adding to it.
  monitor.changesSince.clear();
  for (const RecordDifference& d : earlier.differences) monitor.changesSince.push_back(ChangeText(d));
}

// Takes the time at the moment of the call; the result is meant as the `madeAt` text of
// BuildReport.
std::string ReportMadeText(const std::string& program) {
  return "made " + LocalTimeText(std::time(nullptr)) + " by " + program;
}

bool WriteReportPage(const std::string& path, const std::string& html) {
  // The steps stop at the first failure, so a page that could not be written in full is not
  // committed. True means that all three succeeded.
  FileReplacement page(path);
  return page.Begin() && page.Write(html) && page.Commit();
}
