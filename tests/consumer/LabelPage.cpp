// SPDX-License-Identifier: MIT
// A page with one label: it shows the variable's "Label Page:Text" property
// and writes it back on Apply, marked as seen.
#include <QLabel>
#include <QVBoxLayout>
#include <string_view>

#include "osdep/DLLString.h"
#include "osdep/DLLVector.h"
#include "osdep/Exception.h"
#include "osdep/WChar.h"
#include "source/variable/dialog/GetInterface.h"
#include "source/variable/dialog/PageParentWidget.h"
#include "source/variable/dialog/QtPage.h"
#include "source/variable/dialog/RefCounted.h"
#include "source/variable/dialog/Variable.h"

namespace {

using tl::kestrel::DLLString;
using tl::kestrel::DLLVector;
using tl::kestrel::DLLWString;
using namespace tl::variable::dialog;

class LabelPage final
    : public tl::kestrel::RefCountedImplementation<QtPage,
                                                   tl::kestrel::RefCountedThreadSafePolicy> {
 public:
  LabelPage() : m_title(TL_W("Label Page")) { m_path.push_back(DLLWString(TL_W("Consumer"))); }

  const DLLWString& GetTitle() const override { return m_title; }
  const DLLVector<DLLWString>& GetPath() const override { return m_path; }
  const DLLVector<DLLWString>& GetSecondaryPath() const override { return m_secondary; }

  void CreateWidgets(QWidget* parent) override {
    m_label = new QLabel(parent);
    auto* layout = new QVBoxLayout(parent);
    layout->addWidget(m_label);
  }

  void Load(Variable* variable) override {
    DLLString text;
    try {
      variable->GetProperty(DLLString("Label Page:Text"), text);
    } catch (const tl::kestrel::exception::NotFound&) {
      text = "";
    }
    m_label->setText(QString::fromLatin1(text.c_str(), static_cast<int>(text.length())));
  }

  void Apply(Variable* variable, bool enabled) override {
    if (!enabled) return;
    const QByteArray text = m_label->text().toLatin1() + " (seen)";
    variable->SetProperty(DLLString("Label Page:Text"), DLLString(text.constData()));
  }

  bool IsValid() const override { return true; }
  bool ShowHelp() override { return false; }
  bool IsVisible() const override { return true; }

 private:
  DLLWString m_title;
  DLLVector<DLLWString> m_path;
  DLLVector<DLLWString> m_secondary;
  QLabel* m_label = nullptr;
};

}  // namespace

KESTREL_PAGE_EXPORT void* GetInterface(const tl::kestrel::WChar* interfaceName) {
  if (interfaceName == nullptr || std::basic_string_view<tl::kestrel::WChar>(interfaceName) !=
                                      TL_W("tl.variable.dialog.Page")) {
    return nullptr;
  }
  QtPage* page = new LabelPage();
  return page;
}
