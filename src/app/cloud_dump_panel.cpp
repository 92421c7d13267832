/*
 * The cloud-dump strip: a row of boxes for each of two storage providers, each row enabled by its
 * own check box, with at most one check left on by user clicks. Every item choice, edit or focus
 * loss in a box copies the controls into a fields record under fieldsLock_. Fields,
 * CloudDumpIsReady and CloudDumpUpload work only from a copy of that record. The two secret boxes
 * show kMaskedSecret in place of their values, which live in secrets_ and go through the
 * readSecret and writeSecret seams instead of the config file. syncing_ stops capture while the
 * code itself sets box texts, as CloudDumpBindSettings does when it saves or loads a section.
 */
#include "app/cloud_dump_panel.h"

#include <atomic>
#include <utility>

#include "controls/combo_state.h"
#include "controls/control_state.h"
#include "controls/ui_helpers.h"
#include "foundation/file_helpers.h"
#include "platform/core/desktop.h"
#include "platform/edit_extras.h"
#include "web/shell_open.h"

namespace {

// The example bucket name appears both in the bucket box's tip and as its first item.
const std::u16string kExampleBucket = u"xiazai-1250000000";
const std::u16string kTencentConsole = u"https://console.cloud.tencent.com";

// One combo box: its label, its position and width in design units before DPI scaling, its control
// id, its tip, and its CR LF separated items (empty sets none).
struct BoxSetup {
  const char16_t* label;
  int left, top, width, id;
  const char16_t* tip;
  std::u16string items;
};

// Told once per program run that the secrets cannot be kept past it.
std::atomic<bool> toldNoSecretStore{false};

// exchange returns the earlier value, so only the first caller shows the notice until
// ResetCloudSecretNotice clears the flag.
void TellNoSecretStore() {
  if (toldNoSecretStore.exchange(true)) return;
  ShowNotice(
      u"无法访问系统密钥环：新填写的云存储 SecretKey 和 AccessKeySecret 只在本次运行中保留，"
      u"不会写入配置文件；配置文件中原有的密钥仍保留在配置文件中。",
      kMbIconExclamation, u"信息:");
}

}  // namespace

void ResetCloudSecretNotice() { toldNoSecretStore = false; }

rg_YunZhuaiChuMianBanLei2::rg_YunZhuaiChuMianBanLei2()
    : binding_(EventBinding::Create(this)),
      secrets_{{&secretKeyBox, u"SecretKey", {}, {}, {}},
               {&accessKeySecretBox, u"AccessKeySecret", {}, {}, {}}} {
  // The default page opener hands the address to the shell; it is a seam that can be replaced.
  openPage = [](const std::u16string& address) {
    std::u16string target = address;
    OpenWithShell(target, u"", 0, 0);
  };
  failurePageFolder = ProgramDirectory();
}

// Revokes the binding that every handler in BindChildEvents was bound with.
rg_YunZhuaiChuMianBanLei2::~rg_YunZhuaiChuMianBanLei2() { binding_->Revoke(); }

int rg_YunZhuaiChuMianBanLei2::DesignWidth() const { return DpiScaleRounded(1134); }
int rg_YunZhuaiChuMianBanLei2::DesignHeight() const { return DpiScaleRounded(58); }

void rg_YunZhuaiChuMianBanLei2::BindChildEvents() {
  for (rg_DorvaneXuanZhongKuang1* check : {&tencentCheck, &alibabaCheck})
    check->clicked.Bind(binding_, [this](rg_DorvaneAnNiu1& sender, int) {
      CloudDumpProviderClicked(sender, 0);
      return 0;
    });
  for (rg_DorvaneZuGeKuang1* box :
       {&secretIdBox, &secretKeyBox, &cosBucketBox, &cosRegionBox, &accessKeyIdBox,
        &accessKeySecretBox, &ossBucketBox, &ossRegionBox}) {
    box->faceClicked.Bind(binding_,
                          [this](rg_DorvaneZuGeKuang1& b) { return CloudDumpOpenKeyPage(b); });
    box->itemChosen.Bind(binding_, [this](rg_DorvaneZuGeKuang1&) {
      CaptureFields();
      return 0;
    });
    box->editTextChanged.Bind(binding_, [this](rg_DorvaneZuGeKuang1&) {
      CaptureFields();
      return 0;
    });
    // The text is captured before the box is re-masked, so a secret just typed is already in
    // secret.value when the mask replaces it.
    box->editFocusOut.Bind(binding_, [this](rg_DorvaneZuGeKuang1& b, rg_edit_box&) {
      CaptureFields();
      for (Secret& secret : secrets_) {
        if (secret.box != &b) continue;
        secret.focused = false;
        ShowSecretMasked(secret);
      }
      return 0;
    });
  }
  // While the focus is in a masked box the whole mask stays selected, wherever a click or a key
  // puts the caret: the first key, paste or drop replaces the mask instead of adding to it.
  for (Secret& secret : secrets_) {
    // The handlers keep a reference to the Secret, so secrets_ must keep its elements in place for
    // the panel's life.
    secret.box->editFocusIn.Bind(binding_, [this, &secret](rg_DorvaneZuGeKuang1&, rg_edit_box&) {
      secret.focused = true;
      SelectWholeMask(secret);
      return 0;
    });
    secret.box->editPart.selectionChanged.Bind(binding_, [this, &secret](rg_edit_box&) {
      SelectWholeMask(secret);
      return 0;
    });
  }
}

void rg_YunZhuaiChuMianBanLei2::CreateChildren() {
  WinControlCreate(frame, this, 0, 0, DpiScaleRounded(1139), DpiScaleRounded(59), 101);
  auto place = [this](WinControl& control, int left, int top, int width, int id) {
    WinControlCreate(control, &frame, DpiScaleRounded(left), DpiScaleRounded(top),
                     DpiScaleRounded(width), DpiScaleRounded(26), id);
  };
  auto setUpBox = [&](rg_DorvaneZuGeKuang1& box, const BoxSetup& s) {
    box.style = 1;
    ComboSetLabel(box, s.label);
    ComboRedraw(box);
    if (!s.items.empty()) ComboSetItems(box, s.items);
    place(box, s.left, s.top, s.width, s.id);
    ComboSetTip(box, s.tip);
  };
  ButtonSetCaption(tencentCheck, u"启用腾讯云对象存储");
  place(tencentCheck, 6, 1, 166, 102);
  // Ids 102 to 106 form the top row at 1, and ids 107 to 111 the bottom row at 32.
  setUpBox(secretIdBox,
           {u"SecretId", 180, 1, 255, 103, u"单击左侧【SecretId】，可以打开网页进去复制", u""});
  setUpBox(secretKeyBox,
           {u"SecretKey", 442, 1, 255, 104, u"单击左侧【SecretKey】，可以打开网页进去复制", u""});
  const std::u16string bucketTip =
      u"单击左侧【桶名】，可以打开网页进去复制存储桶的名称，类似这样 " + kExampleBucket;
  setUpBox(cosBucketBox,
           {u"桶名", 704, 1, 218, 105, bucketTip.c_str(), kExampleBucket + u"\r\n桶名类似这样"});
  setUpBox(cosRegionBox,
           {u"所属地域", 928, 1, 198, 106,
            u"单击左侧【所在地域】，可以打开网页进去复制存储桶所在地域的名称，类似这样 ap-nanjing",
            u"ap-nanjing\r\n地域名类似这样"});
  ButtonSetCaption(alibabaCheck, u"启用阿里云对象存储");
  place(alibabaCheck, 6, 32, 166, 107);
  setUpBox(accessKeyIdBox, {u"AccessKeyId", 180, 32, 255, 108,
                            u"单击左侧【AccessKeyId】，可以打开网页进去复制", u""});
  setUpBox(accessKeySecretBox, {u"AccessKeySecret", 442, 32, 255, 109,
                                u"单击左侧【AccessKeySecret】，可以打开网页进去复制", u""});
  setUpBox(ossBucketBox,
           {u"桶名", 704, 32, 218, 110,
            u"单击左侧【桶名】，可以打开网页进去复制存储桶的名称，类似这样 Dorvane-xiazai",
            u"Dorvane-xiazai\r\n桶名类似这样"});
  setUpBox(ossRegionBox,
           {u"所属地域", 928, 32, 198, 111,
            u"单击左侧【所在地域】，可以打开网页进去复制存储桶所在地域的名称，类似这样 cn-hangzhou",
            u"cn-hangzhou\r\n地域名类似这样"});
}

void rg_YunZhuaiChuMianBanLei2::AfterCreateChildren() {
  // Password echo hides the mask's characters. The refresh pass then enables each row by its check
  // without the one-check rule, and the first capture fills the fields record.
  for (Secret& secret : secrets_) EditSetPasswordEcho(secret.box->editPart, true);
  CloudDumpProviderClicked(tencentCheck, 1);
  CaptureFields();
  CloudDumpCenterFrame();
}

void rg_YunZhuaiChuMianBanLei2::ClientSizeChanged(int width, int height) {
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
  CloudDumpCenterFrame();
}

void rg_YunZhuaiChuMianBanLei2::CloudDumpCenterFrame() {
  if (!frame.HasWindow()) return;
  const int height = HasWindow() ? WindowClientHeight(*this) : 0;
  // The frame is centred vertically with integer division: a client height of 80 and a frame of 59
  // give a top of 10. With no window the height counts as 0, giving (0 - 59) / 2 = -29.
  const int top = (height - WindowOuterHeight(frame)) / 2;
  WindowMove(frame, WindowLeft(frame), top, WindowOuterWidth(frame), WindowOuterHeight(frame));
}

void rg_YunZhuaiChuMianBanLei2::CaptureFields() {
  // No-op while syncing_ is set, so texts the code sets do not overwrite the fields or the
  // secrets.
  if (syncing_) return;
  CloudDumpFields f;
  f.cosEnabled = tencentCheck.checked != 0;
  f.secretId = ComboGetText(secretIdBox);
  f.cosBucket = ComboGetText(cosBucketBox);
  f.cosRegion = ComboGetText(cosRegionBox);
  f.ossEnabled = alibabaCheck.checked != 0;
  f.accessKeyId = ComboGetText(accessKeyIdBox);
  f.ossBucket = ComboGetText(ossBucketBox);
  f.ossRegion = ComboGetText(ossRegionBox);
  // A masked box stands for the secret typed or loaded before; any other text is the secret.
  for (Secret& secret : secrets_) {
    std::u16string text = ComboGetText(*secret.box);
    // A box still showing the mask keeps the old value. Typing "abc" makes the value "abc" and
    // clears masked, and an emptied box makes the value empty.
    if (text != kMaskedSecret) {
      secret.value = text;
      secret.masked = false;
    }
  }
  f.secretKey = secrets_[0].value;
  f.accessKeySecret = secrets_[1].value;
  // Only the assignment is locked; the controls are read before the lock is taken.
  std::lock_guard<std::mutex> guard(fieldsLock_);
  fields_ = std::move(f);
}

CloudDumpFields rg_YunZhuaiChuMianBanLei2::Fields() const {
  std::lock_guard<std::mutex> guard(fieldsLock_);
  return fields_;
}

bool rg_YunZhuaiChuMianBanLei2::CloudDumpIsReady() const {
  // Ready when ChooseCloudProvider picks a provider from the captured fields.
  return ChooseCloudProvider(Fields()) != CloudProvider::kNone;
}

int rg_YunZhuaiChuMianBanLei2::CloudDumpUpload(ByteBuffer& content, const std::u16string& objectKey,
                                               std::u16string& address, std::u16string& error,
                                               const std::u16string& addressPrefix,
                                               std::mutex* callerLock,
                                               const std::u16string& localFilePath) {
  // The upload works from a copy of the fields, so a capture during the transfer does not change
  // it.
  return CloudDumpUploadFields(Fields(), content, objectKey, address, error, addressPrefix,
                               callerLock, failurePageFolder, localFilePath);
}

void rg_YunZhuaiChuMianBanLei2::CloudDumpProviderClicked(WinControl& sender, int refresh) {
  const bool isCheck = &sender == &tencentCheck || &sender == &alibabaCheck;
  // With refresh 1 any sender is accepted and the one-check rule is skipped; otherwise senders
  // other than the two checks do nothing.
  if (refresh != 1) {
    if (!isCheck) return;
    // If the click left both checks on, the other one is cleared and repainted: the tencentCheck
    // row on, then a click on alibabaCheck, leaves only the alibabaCheck row on.
    if (tencentCheck.checked && alibabaCheck.checked) {
      rg_DorvaneXuanZhongKuang1& other = &sender == &tencentCheck ? alibabaCheck : tencentCheck;
      other.checked = 0;
      PaintButton(other);
    }
  }
  for (rg_DorvaneZuGeKuang1* box : {&secretIdBox, &secretKeyBox, &cosBucketBox, &cosRegionBox})
    ComboSetDisabled(*box, tencentCheck.checked ? 0 : 1);
  for (rg_DorvaneZuGeKuang1* box :
       {&accessKeyIdBox, &accessKeySecretBox, &ossBucketBox, &ossRegionBox})
    ComboSetDisabled(*box, alibabaCheck.checked ? 0 : 1);
  CaptureFields();
}

int rg_YunZhuaiChuMianBanLei2::CloudDumpOpenKeyPage(WinControl& sender) {
  std::u16string page;
  if (&sender == &secretIdBox || &sender == &secretKeyBox)
    page = kTencentConsole + u"/cam/capi";
  else if (&sender == &cosBucketBox || &sender == &cosRegionBox)
    page = kTencentConsole + u"/cos/bucket";
  else if (&sender == &accessKeyIdBox || &sender == &accessKeySecretBox)
    page = productSite.empty() ? u"" : productSite + u"/go.html?AliyunAK";
  else if (&sender == &ossBucketBox || &sender == &ossRegionBox)
    page = productSite.empty() ? u"" : productSite + u"/go.html?AliyunBucket";
  else
    return 0;
  // Returns 1 for any of the eight boxes even when no page opens (productSite empty or no
  // openPage), and 0 for any other sender.
  if (!page.empty() && openPage) openPage(page);
  return 1;
}

void rg_YunZhuaiChuMianBanLei2::ShowSecretMasked(Secret& secret) {
  // The box passes through an empty text on its way to the mask: neither text is typed, and taking
  // the empty one would drop the secret the mask stands for.
  const bool wasSyncing = std::exchange(syncing_, true);
  // Only a non-empty value is masked; an empty one leaves the box empty.
  secret.masked = !secret.value.empty();
  ComboSetText(*secret.box, secret.masked ? kMaskedSecret : std::u16string());
  syncing_ = wasSyncing;
}

void rg_YunZhuaiChuMianBanLei2::SelectWholeMask(Secret& secret) {
  // A box disabled while it has the focus loses it without a word.
  if (!WindowIsEnabled(*secret.box)) secret.focused = false;
  if (!secret.focused || !secret.masked || syncing_) return;
  rg_edit_box& edit = secret.box->editPart;
  const int length = static_cast<int>(WinControlGetText(edit).size());
  // The selection is reset only when it is not already whole, which ends the loop on the second
  // raise.
  if (EditGetSelectionStart(edit) != 0 || EditGetSelectionEnd(edit) != length)
    EditSelectAll(edit);  // raises selectionChanged again, which finds the mask whole
}

void rg_YunZhuaiChuMianBanLei2::SaveSecret(Secret& secret, const std::u16string& section) {
  // Nothing is written when the store already holds the value, or when the value is the unmoved
  // one that stays in the file.
  if (secret.value == secret.stored || (!secret.unmoved.empty() && secret.value == secret.unmoved))
    return;
  // A failed write of an empty value is silent; a non-empty one raises the notice once.
  if (writeSecret && writeSecret(section + u"/" + secret.name, secret.value))
    secret.stored = secret.value;
  else if (!secret.value.empty())
    TellNoSecretStore();
}

void rg_YunZhuaiChuMianBanLei2::LoadSecret(Secret& secret, const std::u16string& section) {
  // The box holds the text SyncComboBoxState has just read from the file.
  const std::u16string inFile = ComboGetText(*secret.box);
  const std::u16string name = section + u"/" + secret.name;
  secret.unmoved.clear();
  if (!inFile.empty() && inFile != kMaskedSecret) {
    // Written in the clear by an older version: it moves to the store and leaves the file at the
    // next save.
    secret.value = inFile;
    if (writeSecret && writeSecret(name, inFile)) {
      secret.stored = inFile;
    } else {
      secret.unmoved = inFile;
      TellNoSecretStore();
    }
  } else {
    // Value and stored are set equal, so the next save skips a secret left unchanged; without
    // readSecret both are empty.
    secret.value = secret.stored = readSecret ? readSecret(name) : std::u16string();
  }
  ShowSecretMasked(secret);
}

void rg_YunZhuaiChuMianBanLei2::CloudDumpBindSettings(int direction, int /*unused*/,
                                                      const std::u16string& section) {
  rg_DorvaneMFCZuJianPeiZhiLei* config = GlobalControlConfig();
  // Without a window or a global config nothing is saved or loaded.
  if (!HasWindow() || !config) return;
  if (!section.empty()) config->currentSection = section;
  config->direction = direction;
  const std::u16string current = config->currentSection;
  // Capture runs before syncing_ is set, since CaptureFields does nothing once it is set.
  if (direction) CaptureFields();
  syncing_ = true;
  if (direction) {
    // The secrets never go into the file: their boxes are empty while they are saved, except
    // that a value the file held and the store refused is written back as it was.
    for (Secret& secret : secrets_) {
      // A value the file held and the store refused is written back unchanged; every other secret
      // is saved as an empty box.
      const bool keep = !secret.unmoved.empty() && secret.value == secret.unmoved;
      ComboSetText(*secret.box, keep ? secret.unmoved : std::u16string());
    }
  }
  // Each Sync call reads or writes according to config->direction set above.
  SyncCheckBoxState(*config, tencentCheck, std::u16string_view());
  SyncComboBoxState(*config, secretIdBox, std::u16string_view(), 1);
  SyncComboBoxState(*config, secretKeyBox, std::u16string_view(), 1);
  SyncComboBoxState(*config, cosBucketBox, std::u16string_view(), 1);
  SyncComboBoxState(*config, cosRegionBox, std::u16string_view(), 1);
  SyncCheckBoxState(*config, alibabaCheck, std::u16string_view());
  SyncComboBoxState(*config, accessKeyIdBox, std::u16string_view(u"阿里云AccessKeyId"), 1);
  SyncComboBoxState(*config, accessKeySecretBox, std::u16string_view(u"阿里云AccessKeySecret"), 1);
  SyncComboBoxState(*config, ossBucketBox, std::u16string_view(u"阿里云桶名"), 1);
  SyncComboBoxState(*config, ossRegionBox, std::u16string_view(u"阿里云所属地域"), 1);
  // This runs only after every box is synced: saving stores the secrets and re-masks the boxes
  // emptied above, while loading takes the secret texts just read from the file.
  for (Secret& secret : secrets_) {
    if (direction) {
      SaveSecret(secret, current);
      ShowSecretMasked(secret);
    } else {
      LoadSecret(secret, current);
    }
  }
  syncing_ = false;
  // After a load the rows are enabled by the loaded checks; the last capture runs with syncing_
  // cleared.
  if (!direction) CloudDumpProviderClicked(tencentCheck, 1);
  CaptureFields();
}
