// The cloud-dump strip that the batch and article panels host: a check box and four boxes (key id,
// secret, bucket, region) for each of Tencent Cloud COS and Alibaba Cloud OSS. The host asks
// whether an upload is possible, uploads one file's bytes from a pool worker, and loads or saves
// the fields in its own configuration section. The two secrets never reach the configuration file:
// they live in the secret store the host gives, and the boxes show them masked.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "cloud/cloud_dump.h"
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "platform/core/event_binding.h"
#include "platform/window.h"

class rg_DorvaneMFCZuJianPeiZhiLei;

// The cloud-dump settings strip (COS and OSS keys, bucket, region).
class rg_YunZhuaiChuMianBanLei2 : public rg_ZuJianBuJuQi, public CloudDumpSource {
 public:
  rg_YunZhuaiChuMianBanLei2();
  ~rg_YunZhuaiChuMianBanLei2() override;
  rg_YunZhuaiChuMianBanLei2(const rg_YunZhuaiChuMianBanLei2&) = delete;
  rg_YunZhuaiChuMianBanLei2& operator=(const rg_YunZhuaiChuMianBanLei2&) = delete;

  int DesignWidth() const override;   // 1134
  int DesignHeight() const override;  // 58

  // Controls (ids 101 to 111 in this order); the ten controls are children of the frame.
  rg_ZuJianBuJuQi frame;
  rg_DorvaneXuanZhongKuang1 tencentCheck;
  rg_DorvaneZuGeKuang1 secretIdBox, secretKeyBox, cosBucketBox, cosRegionBox;
  rg_DorvaneXuanZhongKuang1 alibabaCheck;
  rg_DorvaneZuGeKuang1 accessKeyIdBox, accessKeySecretBox, ossBucketBox, ossRegionBox;

  // Any thread: a provider is checked and its four fields hold text.
  bool CloudDumpIsReady() const;
  // Pool worker: uploads content under objectKey through the provider CloudDumpIsReady chose.
  // callerLock, which the caller holds (may be null), is left during the transfer and taken again
  // before the return. -1 not ready (nothing done), 0 failed (error set; the provider's whole
  // answer kept in its failure page beside the program), 1 uploaded (address set). A non-empty
  // localFilePath uploads that file, read while it is sent, in place of content.
  int CloudDumpUpload(ByteBuffer& content, const std::u16string& objectKey, std::u16string& address,
                      std::u16string& error, const std::u16string& addressPrefix,
                      std::mutex* callerLock, const std::u16string& localFilePath = {});
  // direction 1 saves, 0 loads the fields in section (empty: the current one). Nothing before the
  // window exists. The secrets go to and come from the secret store; a secret found in the file
  // (written by an older version) moves to the store and leaves an empty value there. When the
  // store refuses it, the file keeps it as it was until the store takes it (a secret typed in the
  // strip is never written to the file).
  void CloudDumpBindSettings(int direction, int unused, const std::u16string& section);
  // A check box click: at most one provider stays checked (the one clicked last); then each
  // provider's boxes are enabled when its check box is checked. refresh 1 only applies the
  // enabled states.
  void CloudDumpProviderClicked(WinControl& sender, int refresh);
  // A click on a box's label opens the page where its value can be copied: 1 for the strip's
  // boxes (the box then skips its own click), else 0.
  int CloudDumpOpenKeyPage(WinControl& sender);
  // Centres the frame vertically in the strip.
  void CloudDumpCenterFrame();

  // CloudDumpSource: a copy of the fields as the workers see them, and the pages' folder.
  CloudDumpFields Fields() const override;
  std::u16string FailurePageFolder() const override { return failurePageFolder; }

  // Where secrets are kept, set by the host (null functions: the session only).
  std::function<std::u16string(const std::u16string& name)> readSecret;
  std::function<bool(const std::u16string& name, const std::u16string& value)> writeSecret;
  // The product site whose "/go.html?..." pages lead to the Alibaba Cloud key and bucket pages;
  // empty leaves those labels without a page.
  std::u16string productSite;
  // Opens a page (tests replace it).
  std::function<void(const std::u16string& address)> openPage;
  // The folder (ending with "/") of the failure pages; the program directory by default.
  std::u16string failurePageFolder;

 protected:
  void BindChildEvents() override;
  void CreateChildren() override;
  void AfterCreateChildren() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  struct Secret {
    rg_DorvaneZuGeKuang1* box;
    const char16_t* name;
    std::u16string value;    // what the masked box stands for (UI thread)
    std::u16string stored;   // what the store holds
    std::u16string unmoved;  // a value of the file that the store refused: it stays there
    bool masked = false;     // the box shows the mask, which stands for value (UI thread)
    bool focused = false;    // the focus is in the box (UI thread)
  };
  // Copies the controls into the fields record. UI thread.
  void CaptureFields();
  void ShowSecretMasked(Secret& secret);
  void SelectWholeMask(Secret& secret);
  void SaveSecret(Secret& secret, const std::u16string& section);
  void LoadSecret(Secret& secret, const std::u16string& section);

  EventBindingPtr binding_;
  Secret secrets_[2];
  bool syncing_ = false;  // settings are bound or a secret masked: box changes are not the user's
  mutable std::mutex fieldsLock_;
  CloudDumpFields fields_;  // guarded by fieldsLock_
};

// What a masked secret box shows.
inline constexpr char16_t kMaskedSecret[] = u"******";

// The strip tells once per process that no secret store answers; this lets it tell again (tests).
void ResetCloudSecretNotice();
