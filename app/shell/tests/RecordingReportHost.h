// A report host for the tests of the windows that print: its form fm8000
// with the labels and the help tile the runners use, registered for its
// life, and every call the runners make kept in order as a line of text
// ("labels 9950", "load RB9950.fr3", "var par_view='Help'" ...). Templates
// are files the test writes into a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ReportHost.h"
#include "platform/db/DataSet.h"
#include "platform/os/Drives.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::testing {

// The constructor builds the form and registers the host, the runner then calls the interface, and
// a test reads back Calls, Variables, Data and the captions. Variables are kept apart and write no
// line in Calls, so a test of the call order stays short. Calls grows over several runs until the
// test empties it, while Variables starts afresh at each ClearVariables.
class TRecordingReportHost : public IReportHost {
 public:
  TRecordingReportHost() {
    namespace vcl = platform::vcl;
    // This size differs from the sizes the tests expect, so a line such as "show 1200x747" proves
    // that the run sized the form before showing it.
    FForm->SetBounds(0, 0, 600, 400);
    int32_t top = 4;
    // The run turns captions of these labels into report variables, Page into par_reppage='Page'
    // for instance. Yes and yes differ in case so that a swap of the two would show.
    for (auto [name, caption] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"lb_hvco_progname", u""},
                                                                            {u"lb_hvco_info", u""},
                                                                            {u"lb_page", u"Page"},
                                                                            {u"lb_title", u""},
                                                                            {u"lb_titleplus", u""},
                                                                            {u"lb_yes1", u"Yes"},
                                                                            {u"lb_yes2", u"yes"},
                                                                            {u"lb_no1", u"No"},
                                                                            {u"lb_no2", u"no"},
                                                                            {u"lb_end_of_report", u"End of the report"},
                                                                            {u"lb_eor_records", u"records"},
                                                                            {u"lb_now", u"Printed on"}}) {
      vcl::Make<vcl::TLabel>(
          name, FForm.get(),
          {.Bounds = {4, top, 400, 18}, .AutoSize = false, .Caption = caption, .TextRole = vcl::trFixed});
      top += 20;
    }
    bt_question = vcl::Make<platform::pack::TMetroTile>(u"bt_question", FForm.get(),
                                                        {.Bounds = {420, 4, 120, 24}, .TextRole = vcl::trFixed});
    // The size is read at the show itself, and WhileShown runs second, so the show line already
    // stands when a test looks at Calls from there.
    FForm->OnShow = [this](platform::TObject*) {
      Calls.push_back(u"show " + platform::IntToStr(FForm->Width()) + u"x" + platform::IntToStr(FForm->Height()));
      if (WhileShown) WhileShown(*FForm);
    };
    RegisterReportHost(this);
  }
  // Null is registered whatever host is in place, so a test holds one of these at a time.
  ~TRecordingReportHost() override { RegisterReportHost(nullptr); }
  // The registration and the OnShow handler hold this object's address, which a copy would not
  // share.
  TRecordingReportHost(const TRecordingReportHost&) = delete;
  TRecordingReportHost& operator=(const TRecordingReportHost&) = delete;

  platform::vcl::TForm& Form() override { return *FForm; }
  bool CheckReportFile(const std::u16string& file) override {
    Calls.push_back(u"check " + Name(file));
    // The answer comes from the platform's look at the full path, not from a flag; only the logged
    // line is cut to the file name.
    return platform::FileOnFixedDrive(platform::Utf16ToUtf8(file));
  }
  // Report 9960 gets "Title 9960" in lb_title, from where the run takes par_reptitle.
  void proc_label_text(int32_t report) override {
    Calls.push_back(u"labels " + platform::IntToStr(report));
    // As the reports module does: the title of the report (9951 that of 9950).
    Caption(u"lb_title", report == 9951 || report == 9950 ? Title9950 : u"Title " + platform::IntToStr(report));
  }
  void LoadFromFile(const std::u16string& file) override { Calls.push_back(u"load " + Name(file)); }
  void BindData(const std::u16string& dataSetName, platform::TDataSet* data) override {
    Calls.push_back(u"bind " + dataSetName);
    Data = data;
  }
  void ClearVariables() override {
    Calls.push_back(u"clear");
    Variables.clear();
  }
  void SetVariable(const std::u16string& name, const std::u16string& expression) override {
    Variables.push_back(name + u"=" + expression);
  }
  void AttachPreview(bool attached) override { Calls.push_back(attached ? u"attach" : u"detach"); }
  void proc_preview_report(const std::u16string& type, const std::u16string& report,
                           const std::u16string& batch) override {
    Calls.push_back(u"preview " + type + u" " + report + u" " + batch);
    // What the report's data set would print: its rows now.
    if (Data && OnPrepare) OnPrepare(*Data);
  }
  // With three pages the run writes "(Page 1/3)" into lb_hvco_info.
  int32_t PageCount() override { return Pages; }

  void Caption(const char16_t* name, const std::u16string& text) {
    // The name has to be that of a control made in the constructor; the reference cast throws for
    // a component that is no control.
    dynamic_cast<platform::vcl::TControl&>(*FForm->FindComponent(name)).SetCaption(text);
  }
  std::u16string Caption(const char16_t* name) {
    return dynamic_cast<platform::vcl::TControl&>(*FForm->FindComponent(name)).Caption();
  }

  std::vector<std::u16string> Calls;
  std::vector<std::u16string> Variables;  // "name=expression", since the last clear
  platform::TDataSet* Data = nullptr;     // the last bound
  int32_t Pages = 3;
  std::u16string Title9950 = u"Help";
  platform::pack::TMetroTile* bt_question = nullptr;
  std::function<void(platform::vcl::TForm&)> WhileShown;  // runs in the show
  std::function<void(platform::TDataSet&)> OnPrepare;     // runs at each preview

 private:
  // Cuts the folder off, so that the changing temporary path stays out of the expected lines.
  static std::u16string Name(const std::u16string& file) {
    return platform::Utf8ToUtf16(std::filesystem::path(platform::Utf16ToUtf8(file)).filename().string());
  }
  // Declared last and so destroyed first, while the lists and callbacks its OnShow handler uses
  // still exist.
  std::unique_ptr<platform::vcl::TForm> FForm = std::make_unique<platform::vcl::TForm>(nullptr, u"fm8000");
};

}  // namespace dovra::testing
