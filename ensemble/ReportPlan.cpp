// The report's plan of the set-up, seen from above: where each position stands and the
// monitors that claim it.
#include <algorithm>
#include <utility>

#include "ReportBuilder.h"
#include "TextFormat.h"

namespace {

// ---- The plan: named places on a 600-unit-wide room seen from above, front at the top ----

constexpr int kPlanWidth = 620;
constexpr int kColumn[] = {70, 190, 310, 430, 550};  // left to right
constexpr int kRowFront = 75;
constexpr int kRowStep = 140;  // a symbol and up to four label lines
constexpr int kRowSubs = kRowFront + kRowStep;
constexpr int kRowSides = kRowSubs + kRowStep;
constexpr int kRowRear = kRowSides + kRowStep;
constexpr int kListenerX = kColumn[2];
constexpr int kListenerY = kRowSides;
// Sizes in plan units: the plan is about 350 px wide on a phone, so text needs 20 units to read.
constexpr int kSymbolRadius = 20;
constexpr int kSharedOffset = 23;  // monitors claiming one place stand side by side
constexpr int kLabelLine = 23;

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
  std::vector<size_t> monitors;
};

bool IsSub(const ReadoutRecord& r) { return r.Type().find("Sub") != std::string::npos; }

// A text cut to what fits under a symbol of the plan (the list shows it whole), in characters of
// UTF-8, with an ellipsis where it was cut.
std::string Clipped(const std::string& text) {
  constexpr size_t kPlanTextMax = 12;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters > kPlanTextMax) return text.substr(0, i) + "\xE2\x80\xA6";
  }
  return text;
}

struct PlanLayout {
  std::vector<PlanPlace> places;
  int roomBottom = 0;
  int customRow = -1;  // rows below the room, -1 when not drawn
  int otherRow = -1;
  int height = 0;
};

PlanLayout LayOutPlan(const std::vector<ReportMonitor>& monitors) {
  PlanLayout plan;
  std::vector<PlanPlace> places;
  for (const Place& p : kPlaces) places.push_back({p.position, p.x, p.y, {}});
  std::vector<PlanPlace> custom;
  for (const Place& p : kCustomPlaces) custom.push_back({p.position, p.x, 0, {}});
  std::vector<PlanPlace> others;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const std::string position =
        monitors[i].member.record.IdentityRead() ? monitors[i].member.record.Position() : std::string();
    bool placed = false;
    for (auto* list : {&places, &custom})
      for (PlanPlace& s : *list)
        if (!placed && s.title == position) s.monitors.push_back(i), placed = true;
    if (placed) continue;
    // Positions outside the table, "No task" and monitors whose identity was not read.
    const std::string title = position.empty() ? std::string("identity not read") : position;
    for (PlanPlace& s : others)
      if (!placed && s.title == title) s.monitors.push_back(i), placed = true;
    if (!placed) others.push_back({title, 0, 0, {i}});
  }
  // The room ends below its rear row, closer when nobody stands there; rows outside it leave
  // room for their caption.
  const bool rearUsed = std::any_of(places.begin(), places.end(),
                                    [](const PlanPlace& s) { return s.y == kRowRear && !s.monitors.empty(); });
  plan.roomBottom = rearUsed ? kRowRear + kRowStep - 20 : kRowRear + 45;
  int y = plan.roomBottom + 75;
  const bool anyCustom =
      std::any_of(custom.begin(), custom.end(), [](const PlanPlace& s) { return !s.monitors.empty(); });
  if (anyCustom) {
    plan.customRow = y;
    for (PlanPlace& s : custom) s.y = y;
    places.insert(places.end(), custom.begin(), custom.end());
    y += kRowStep;
  }
  if (!others.empty()) {
    plan.otherRow = y;
    for (size_t k = 0; k < others.size(); ++k) {
      others[k].x = kColumn[k % 5];
      others[k].y = y + static_cast<int>(k / 5) * kRowStep;
    }
    y = others.back().y + kRowStep;
    places.insert(places.end(), others.begin(), others.end());
  }
  plan.height = plan.customRow < 0 && plan.otherRow < 0 ? plan.roomBottom + 8 : y - 30;
  plan.places = std::move(places);
  return plan;
}

}  // namespace

void ReportBuilder::Symbol(size_t monitor, int x, int y) {
  const bool flag = Flagged(monitor);
  const char* fill = flag ? "#c2410c" : "#1f5fa8";
  if (IsSub(RecordOf(monitor)))
    m_html.Raw(StringPrintf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"5\" fill=\"%s\"/>",
                            x - kSymbolRadius, y - kSymbolRadius, 2 * kSymbolRadius, 2 * kSymbolRadius, fill));
  else
    m_html.Raw(StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"%s\"/>", x, y, kSymbolRadius, fill));
  m_html.Raw(StringPrintf("<text x=\"%d\" y=\"%d\" class=\"n\">%d</text>", x, y + 7, static_cast<int>(monitor + 1)));
  if (flag)
    m_html.Raw(
        StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"10\" fill=\"#fff\" stroke=\"#c2410c\" stroke-width=\"2.5\"/>"
                     "<text x=\"%d\" y=\"%d\" class=\"bang\">!</text>",
                     x + kSymbolRadius - 2, y - kSymbolRadius + 2, x + kSymbolRadius - 2, y - kSymbolRadius + 8));
}

void ReportBuilder::Plan() {
  const PlanLayout plan = LayOutPlan(m_monitors);
  const std::vector<PlanPlace>& places = plan.places;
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
  for (const PlanPlace& s : places) {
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
  if (customRow > 0) m_html.Raw(StringPrintf("<text x=\"12\" y=\"%d\" class=\"grp\">Custom</text>\n", customRow - 34));
  if (otherRow > 0)
    m_html.Raw(StringPrintf("<text x=\"12\" y=\"%d\" class=\"grp\">Other positions</text>\n", otherRow - 34));

  for (const PlanPlace& s : places) {
    if (s.monitors.empty()) {
      m_html.Raw(StringPrintf("<circle cx=\"%d\" cy=\"%d\" r=\"10\" class=\"empty\"/>\n", s.x, s.y));
      continue;
    }
    const int n = static_cast<int>(s.monitors.size());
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
