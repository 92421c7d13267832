// The article re-save's end message when articles could not be written (a full folder): it keeps
// its first sentence and says how many articles were not written and which one first; each such
// article keeps its old bytes. A file-size limit stands in for the full folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "runs/article_run.h"
#include "support/http_server.h"
#include "support/qt_app.h"
#include "support/recorded_reports.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

const std::u16string kHint = u"\r\n\r\n右击文章目录的输入按钮，可定位文章所在目录！";

TEST(ArticleUnwritten, TheEndMessageSaysWhichArticlesCouldNotBeWritten) {
  EnsureQtApp();
  LoopbackServer server;
  server.server().Get(R"(/p/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string("\xFF\xD8\xFF\xE0\0", 5) + req.path, "image/jpeg");
  });
  server.server().set_keep_alive_max_count(1);
  server.start();
  // Articles far larger than their pictures: a folder that fills takes the pictures but no
  // article.
  const std::string padding(16 * 1024, 'x');
  auto article = [&](const std::vector<std::string>& sources) {
    std::string html = "<p>" + padding + "</p>";
    for (const std::string& src : sources) html += "<img src=\"" + src + "\">";
    return html;
  };
  const std::string a = article({server.url("/p/1.jpg"), server.url("/p/2.jpg")});
  const std::string b = article({server.url("/p/3.jpg")});

  const struct {
    const char* name;
    bool overwrite;
    rlim_t limit;
    const char16_t* filter;  // the articles, listed in this order
    int resaved;             // pictures stored
    int unwritten;           // articles not written
    const char* first;       // the first article not written, below the articles' folder
    int withRoom;            // pictures stored once there is room
  } cases[] = {
      {"overwrite, the folder filling", true, 4 * 1024, u"a.html|b.html", 3, 2, "a.html", 3},
      {"a copy, the output folder full", false, 0, u"a.html|b.html", 0, 2, "转存文章/a.html", 3},
      {"one article, the folder filling", true, 4 * 1024, u"a.html", 2, 1, "a.html", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("arts/a.html", a);
    dir.write("arts/b.html", b);
    LiveSettings<ArticleSettings> settings;
    settings.Update([&](ArticleSettings& s) {
      s.articleFolder = dir.text() + u"/arts";
      s.overwrite = c.overwrite;
      s.filter = c.filter;
      s.threadText = u"1";  // the articles ended in the order listed
    });
    RecordedReports reports;
    ArticleResaveRun run(settings, reports, nullptr);
    {
      ScopedFileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.valid());
      run.Run();
    }
    EXPECT_EQ(dir.read("arts/a.html"), a);
    EXPECT_EQ(dir.read("arts/b.html"), b);
    const std::u16string arts = dir.text() + u"/arts/";
    const std::u16string first = arts + Utf8ToText(c.first);
    EXPECT_EQ(reports.RowsWith(kRowFailed, u"文章保存失败！" + first), 1);
    ASSERT_EQ(reports.Messages().size(), 1u);
    std::u16string message = reports.Messages()[0];
    EXPECT_TRUE(message.starts_with(u"转存完成！")) << TextToUtf8(message);
    EXPECT_TRUE(message.ends_with(
        u"。已转存 " + Utf8ToText(std::to_string(c.resaved)) + u" 张图片。\r\n\r\n有 " +
        Utf8ToText(std::to_string(c.unwritten)) + u" 篇文章未能写入：" + first + kHint))
        << TextToUtf8(message);

    // With room again the same run says nothing of it.
    run.Run();
    ASSERT_EQ(reports.Messages().size(), 2u);
    message = reports.Messages()[1];
    EXPECT_TRUE(message.ends_with(u"。已转存 " + Utf8ToText(std::to_string(c.withRoom)) +
                                  u" 张图片。" + kHint))
        << TextToUtf8(message);
  }
}

}  // namespace
