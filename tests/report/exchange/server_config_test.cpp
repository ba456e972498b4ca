#include "report/server_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/report/exchange/report_fixture.h"

namespace {

using report_test::BindWirelo;
using testing_support::ServedMachine;

// Each test gets fresh objects: the singletons are for the program.
struct Fresh {
  CUninstallConfig questionnaire;
  UninstallFeedbackConfig feedback;
};

report_server::Options Answers(std::vector<std::string> answers) {
  report_server::Options options;
  options.configAnswers = std::move(answers);
  return options;
}

TEST(FeedbackConfig, KindsComeFromTheAnswerAndTheRequestCarriesEncodedValues) {
  ServedMachine served(Answers({R"({"errno":0,"data":"4,1"})"}));
  ASSERT_TRUE(BindWirelo(served.Machine()));
  report_test::SetChannel(u"  my chan&#\u4e2d ");
  Fresh fresh;
  fresh.feedback.StartFetch();
  std::vector<int> kinds;
  EXPECT_EQ(fresh.feedback.GetFeedback(kinds), 1);
  EXPECT_EQ(kinds, (std::vector<int>{4, 1}));
  fresh.feedback.ReleaseFetch();
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].route, "config");
  EXPECT_EQ(records[0].method, "GET");
  EXPECT_TRUE(records[0].query.ends_with("&pid=my%20chan%26%23%E4%B8%AD")) << records[0].query;
}

TEST(FeedbackConfig, AnythingButAGoodAnswerKeepsTheDefaultKinds) {
  struct Case {
    const char* name;
    report_server::Options options;
    bool fast;  // the answer ends the wait long before 2000 ms
  };
  std::vector<Case> cases;
  cases.push_back({"errno", Answers({R"({"errno":3,"data":"4"})"}), true});
  cases.push_back({"data as object", Answers({R"({"errno":0,"data":{"a":1}})"}), true});
  cases.push_back({"empty data", Answers({R"({"errno":0,"data":""})"}), true});
  auto knob = [](auto set) {
    report_server::Options o;
    set(o.knobs["config"]);
    return o;
  };
  cases.push_back({"500", knob([](report_server::Knobs& k) { k.status = 500; }), true});
  cases.push_back({"not JSON", knob([](report_server::Knobs& k) { k.nonJson = true; }), true});
  cases.push_back({"garbage", knob([](report_server::Knobs& k) { k.garbage = true; }), true});
  cases.push_back({"reset", knob([](report_server::Knobs& k) { k.reset = true; }), true});
  cases.push_back({"slow", knob([](report_server::Knobs& k) { k.delayMs = 4000; }), false});
  for (auto& c : cases) {
    ServedMachine served(c.options);
    ASSERT_TRUE(BindWirelo(served.Machine()));
    Fresh fresh;
    const auto start = std::chrono::steady_clock::now();
    fresh.feedback.StartFetch();
    std::vector<int> kinds;
    EXPECT_EQ(fresh.feedback.GetFeedback(kinds), 0) << c.name;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4})) << c.name;
    EXPECT_LT(waited, std::chrono::milliseconds(2600)) << c.name;
    if (c.fast) {
      EXPECT_LT(waited, std::chrono::milliseconds(1500)) << c.name;
    }
    fresh.feedback.ReleaseFetch();
  }
}

TEST(FeedbackConfig, AnUnusableUrlDoesNotHoldTheWindow) {
  ServedMachine served;
  ASSERT_TRUE(BindWirelo(served.Machine()));
  SetConfigUrlTemplate(u"");
  Fresh fresh;
  const auto start = std::chrono::steady_clock::now();
  fresh.feedback.StartFetch();
  std::vector<int> kinds;
  EXPECT_EQ(fresh.feedback.GetFeedback(kinds), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  SetConfigUrlTemplate(nullptr);
  fresh.feedback.ReleaseFetch();
}

TEST(QuestionnaireConfig, OnlyAnEnabledWebAddressIsKept) {
  struct Case {
    const char* answer;
    const char16_t* expected;
  } const cases[] = {
      {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"http://survey.example/q?x=1"}}})",
       u"http://survey.example/q?x=1"},
      {R"({"ERRNO":0,"Data":{"Uninstall_Questionnaire":{"Status":"2","URL":"HTTPS://survey.example/"}}})",
       u"HTTPS://survey.example/"},
      {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"0","url":"http://survey.example/"}}})", u""},
      {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":1,"url":"http://survey.example/"}}})", u""},
      {R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"file:///C:/Windows/calc.exe"}}})", u""},
      {R"j({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"javascript:alert(1)"}}})j", u""},
      {R"({"errno":1,"data":{"uninstall_questionnaire":{"status":"1","url":"http://survey.example/"}}})", u""},
      {R"({"errno":0,"data":"4,1"})", u""},
  };
  for (const auto& c : cases) {
    ServedMachine served(Answers({c.answer}));
    ASSERT_TRUE(BindWirelo(served.Machine()));
    Fresh fresh;
    fresh.questionnaire.RequestQuestionnaireUrl();
    ASSERT_TRUE(served.Server().WaitForRecords(1, 5000));
    // The answer is applied on the library's thread shortly after the request arrived.
    for (int i = 0; i < 100 && fresh.questionnaire.GetQuestionnaireUrl().empty() && *c.expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fresh.questionnaire.GetQuestionnaireUrl(), c.expected) << c.answer;
    fresh.questionnaire.ReleaseTask();
  }
}

TEST(QuestionnaireConfig, FeedbackFirstThenQuestionnaireOnTheSameUrlByArrivalOrder) {
  ServedMachine served(
      Answers({R"({"errno":0,"data":"2"})",
               R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"http://survey.example/"}}})"}));
  ASSERT_TRUE(BindWirelo(served.Machine()));
  Fresh fresh;
  fresh.feedback.StartFetch();
  std::vector<int> kinds;
  EXPECT_EQ(fresh.feedback.GetFeedback(kinds), 1);
  EXPECT_EQ(kinds, std::vector<int>{2});
  fresh.questionnaire.RequestQuestionnaireUrl();
  for (int i = 0; i < 300 && fresh.questionnaire.GetQuestionnaireUrl().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(fresh.questionnaire.GetQuestionnaireUrl(), u"http://survey.example/");
  const auto records = served.Server().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].query, records[1].query);
  fresh.feedback.ReleaseFetch();
  fresh.questionnaire.ReleaseTask();
}

TEST(HttpLibrary, AnUnsignedLibraryIsNeverLoaded) {
  ServedMachine served;
  ASSERT_TRUE(BindWirelo(served.Machine()));
  SetCompanySignatureCheck([](const std::u16string&) { return false; });
  EXPECT_FALSE(LoadProcessHttpLibraryFrom(u"C:\\Program Files (x86)\\Orvy\\Wirelo.dll"));
  EXPECT_EQ(ProcessHttpFactory(), nullptr);
  Fresh fresh;
  fresh.feedback.StartFetch();  // no library: nothing to wait for
  std::vector<int> kinds;
  EXPECT_EQ(fresh.feedback.GetFeedback(kinds), 0);
  EXPECT_TRUE(served.Server().Records().empty());
  SetCompanySignatureCheck(nullptr);
  EXPECT_FALSE(LoadProcessHttpLibraryFrom(u"C:\\Program Files (x86)\\Orvy\\Wirelo.dll"))
      << "without a check nothing is trusted";
}

}  // namespace
