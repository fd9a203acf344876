// Place names in the world's scripts, from a search answer fed on the results channel, are drawn
// with glyphs in the results, the search field and the recents, never as boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "net/geocode.h"
#include "platform/text/text_engine.h"
#include "scenario.h"

namespace maps::test {
namespace {

char const* const NAMES[] = {"東京駅", "서울역", "北京天安门", "กรุงเทพ", "नई दिल्ली", "🍕 Pizza"};

/// How many painted runs show `text` (cut or not), and how many glyphs of them no font has.
struct Painted {
  int runs = 0;
  std::size_t missing = 0;
};

Painted painted_glyphs(zarn_ui::Scene const& scene, std::string_view text) {
  Painted out;
  for (auto const* cmd : probe::text_cmds(scene)) {
    if (cmd->text.find(text) == std::string::npos || !cmd->prepared) {
      continue;
    }
    ++out.runs;
    out.missing += zarn_ui::text_detail::TextEngine::missing_glyphs(*cmd->prepared);
  }
  return out;
}

TEST(ScriptsScenario, NamesInEveryScriptAreDrawnWithGlyphs) {
  Session s({"--empty"}, 1280, 800);
  std::string answer = "[";
  for (std::size_t i = 0; i < std::size(NAMES); ++i) {
    answer += fmt::format(R"({}{{"osm_type":"node","osm_id":{},"lat":"48.1{}","lon":"11.5",
        "name":"{}","display_name":"{}, Land"}})",
                          i ? "," : "", i + 1, i, NAMES[i], NAMES[i]);
  }
  answer += "]";
  auto places = parse_search_answer(answer);
  ASSERT_TRUE(places) << places.error();
  ASSERT_EQ(places->size(), std::size(NAMES));
  // The query the user typed, in a script of its own.
  s.app().model.query = "東京";
  ASSERT_TRUE(s.app().results_tx.send(result::Search{std::move(*places), "東京"}));
  s.frame();
  s.frame();
  ASSERT_EQ(s.app().model.results.size(), std::size(NAMES));

  for (char const* name : NAMES) {
    SCOPED_TRACE(name);
    Painted const shown = painted_glyphs(s.scene, name);
    EXPECT_GE(shown.runs, 1) << "not listed";
    EXPECT_EQ(shown.missing, 0u) << "drawn as boxes";
  }
  Painted const query = painted_glyphs(s.scene, "東京");
  EXPECT_GE(query.runs, 1);
  EXPECT_EQ(query.missing, 0u);
}

} // namespace
} // namespace maps::test
