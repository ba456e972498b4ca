// The task definition and its parts, each a view of one TaskData shared with the definition.
#include <memory>
#include <new>

#include "platform/linux/com/com_object.h"
#include "platform/linux/tasks/task_definition.h"
#include "platform/linux/tasks/task_objects.h"

namespace win::backend {
namespace {

using tasks::OfferDispatch;

using Data = std::shared_ptr<tasks::TaskData>;

#define ORVY_QUERY_INTERFACE(Interface)                                             \
  HRESULT QueryInterface(REFIID riid, void** object) override {                     \
    if (object == nullptr) return E_POINTER;                                        \
    if (OfferDispatch<Interface>(riid, IID_##Interface, this, object)) return S_OK; \
    return NoInterface(object);                                                     \
  }

class RegistrationInfo final : public com::ComObject<IRegistrationInfo> {
 public:
  explicit RegistrationInfo(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(IRegistrationInfo)
  ORVY_COM_NO_DISPATCH
  ORVY_STRING_PROPERTY(Description, d_->description)
  ORVY_STRING_PROPERTY(Author, d_->author)
  ORVY_STRING_PROPERTY(Version, d_->version)
  ORVY_STRING_PROPERTY(Date, d_->date)
  ORVY_STRING_PROPERTY(Documentation, d_->documentation)
  ORVY_STRING_PROPERTY(URI, d_->uri)
  ORVY_STRING_PROPERTY(Source, d_->source)
  HRESULT get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT get_SecurityDescriptor(VARIANT* sddl) override {
    if (sddl == nullptr) return E_POINTER;
    VariantInit(sddl);
    return S_OK;
  }
  HRESULT put_SecurityDescriptor(VARIANT) override { return S_OK; }
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class Principal final : public com::ComObject<IPrincipal> {
 public:
  explicit Principal(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(IPrincipal)
  ORVY_COM_NO_DISPATCH
  ORVY_STRING_PROPERTY(Id, d_->principal.id)
  ORVY_STRING_PROPERTY(DisplayName, d_->principal.displayName)
  ORVY_STRING_PROPERTY(UserId, d_->principal.userId)
  ORVY_STRING_PROPERTY(GroupId, d_->principal.groupId)
  ORVY_VALUE_PROPERTY(LogonType, TASK_LOGON_TYPE, d_->principal.logonType)
  ORVY_VALUE_PROPERTY(RunLevel, TASK_RUNLEVEL_TYPE, d_->principal.runLevel)
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class IdleSettings final : public com::ComObject<IIdleSettings> {
 public:
  explicit IdleSettings(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(IIdleSettings)
  ORVY_COM_NO_DISPATCH
  ORVY_STRING_PROPERTY(IdleDuration, d_->idle.idleDuration)
  ORVY_STRING_PROPERTY(WaitTimeout, d_->idle.waitTimeout)
  ORVY_FLAG_PROPERTY(StopOnIdleEnd, d_->idle.stopOnIdleEnd)
  ORVY_FLAG_PROPERTY(RestartOnIdle, d_->idle.restartOnIdle)
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class TaskSettings final : public com::ComObject<ITaskSettings> {
 public:
  explicit TaskSettings(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(ITaskSettings)
  ORVY_COM_NO_DISPATCH
  ORVY_FLAG_PROPERTY(AllowDemandStart, d_->settings.allowDemandStart)
  ORVY_STRING_PROPERTY(RestartInterval, d_->settings.restartInterval)
  ORVY_VALUE_PROPERTY(RestartCount, int, d_->settings.restartCount)
  ORVY_VALUE_PROPERTY(MultipleInstances, TASK_INSTANCES_POLICY, d_->settings.multipleInstances)
  ORVY_FLAG_PROPERTY(StopIfGoingOnBatteries, d_->settings.stopIfGoingOnBatteries)
  ORVY_FLAG_PROPERTY(DisallowStartIfOnBatteries, d_->settings.disallowStartIfOnBatteries)
  ORVY_FLAG_PROPERTY(AllowHardTerminate, d_->settings.allowHardTerminate)
  ORVY_FLAG_PROPERTY(StartWhenAvailable, d_->settings.startWhenAvailable)
  ORVY_FLAG_PROPERTY(RunOnlyIfNetworkAvailable, d_->settings.runOnlyIfNetworkAvailable)
  ORVY_STRING_PROPERTY(ExecutionTimeLimit, d_->settings.executionTimeLimit)
  ORVY_FLAG_PROPERTY(Enabled, d_->settings.enabled)
  ORVY_STRING_PROPERTY(DeleteExpiredTaskAfter, d_->settings.deleteExpiredTaskAfter)
  ORVY_VALUE_PROPERTY(Priority, int, d_->settings.priority)
  ORVY_VALUE_PROPERTY(Compatibility, TASK_COMPATIBILITY, d_->settings.compatibility)
  ORVY_FLAG_PROPERTY(Hidden, d_->settings.hidden)
  ORVY_FLAG_PROPERTY(RunOnlyIfIdle, d_->settings.runOnlyIfIdle)
  ORVY_FLAG_PROPERTY(WakeToRun, d_->settings.wakeToRun)
  HRESULT get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT get_IdleSettings(IIdleSettings** idle) override {
    if (idle == nullptr) return E_POINTER;
    *idle = new (std::nothrow) IdleSettings(d_);
    return *idle ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_IdleSettings(IIdleSettings* idle) override {
    auto* mine = dynamic_cast<IdleSettings*>(idle);
    if (mine == nullptr) return E_INVALIDARG;
    d_->idle = mine->data()->idle;
    return S_OK;
  }
  HRESULT get_NetworkSettings(INetworkSettings** network) override {
    if (network) *network = nullptr;
    return E_NOTIMPL;
  }
  HRESULT put_NetworkSettings(INetworkSettings*) override { return E_NOTIMPL; }
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class Trigger final : public com::ComObject<ILogonTrigger> {
 public:
  Trigger(Data d, std::shared_ptr<tasks::TriggerData> t) : d_(std::move(d)), t_(std::move(t)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (OfferDispatch<ITrigger>(riid, IID_ITrigger, this, object)) return S_OK;
    if (t_->type == TASK_TRIGGER_LOGON && Offer<ILogonTrigger>(riid, IID_ILogonTrigger, this, object)) return S_OK;
    return NoInterface(object);
  }
  ORVY_COM_NO_DISPATCH
  HRESULT get_Type(TASK_TRIGGER_TYPE2* type) override {
    if (type == nullptr) return E_POINTER;
    *type = t_->type;
    return S_OK;
  }
  ORVY_STRING_PROPERTY(Id, t_->id)
  HRESULT get_Repetition(IRepetitionPattern** repeat) override {
    if (repeat) *repeat = nullptr;
    return E_NOTIMPL;
  }
  HRESULT put_Repetition(IRepetitionPattern*) override { return E_NOTIMPL; }
  ORVY_STRING_PROPERTY(ExecutionTimeLimit, t_->executionTimeLimit)
  ORVY_STRING_PROPERTY(StartBoundary, t_->startBoundary)
  ORVY_STRING_PROPERTY(EndBoundary, t_->endBoundary)
  ORVY_FLAG_PROPERTY(Enabled, t_->enabled)
  ORVY_STRING_PROPERTY(Delay, t_->delay)
  ORVY_STRING_PROPERTY(UserId, t_->userId)

 private:
  Data d_;
  std::shared_ptr<tasks::TriggerData> t_;
};

// Items of the collections are numbered from 1, as in every Task Scheduler collection.
template <class T>
std::optional<std::size_t> IndexOf(const std::vector<std::shared_ptr<T>>& items, const VARIANT& index) {
  LONG n = 0;
  switch (index.vt) {
    case VT_I4: n = index.lVal; break;
    case VT_I2: n = index.iVal; break;
    case VT_INT: n = index.intVal; break;
    case VT_BSTR:
      for (std::size_t i = 0; i < items.size(); ++i)
        if (index.bstrVal != nullptr && items[i]->id == index.bstrVal) return i;
      return std::nullopt;
    default: return std::nullopt;
  }
  if (n < 1 || static_cast<std::size_t>(n) > items.size()) return std::nullopt;
  return static_cast<std::size_t>(n - 1);
}

// The collections' Count and 1-based Item, as the scheduler's collections answer them.
template <typename Items>
HRESULT CollectionCount(const Items& items, LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<LONG>(items.size());
  return S_OK;
}

template <typename Interface, typename Items, typename Make>
HRESULT CollectionItem(const Items& items, LONG index, Interface** item, Make make) {
  if (item == nullptr) return E_POINTER;
  *item = nullptr;
  if (index < 1 || static_cast<std::size_t>(index) > items.size()) return E_INVALIDARG;
  *item = make(items[index - 1]);
  return *item ? S_OK : E_OUTOFMEMORY;
}

class TriggerCollection final : public com::ComObject<ITriggerCollection> {
 public:
  explicit TriggerCollection(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(ITriggerCollection)
  ORVY_COM_NO_DISPATCH
  HRESULT get_Count(LONG* count) override { return CollectionCount(d_->triggers, count); }
  HRESULT get_Item(LONG index, ITrigger** trigger) override {
    return CollectionItem(d_->triggers, index, trigger,
                          [this](const auto& data) -> ITrigger* { return new (std::nothrow) Trigger(d_, data); });
  }
  HRESULT get__NewEnum(IUnknown** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Create(TASK_TRIGGER_TYPE2 type, ITrigger** trigger) override {
    if (trigger == nullptr) return E_POINTER;
    *trigger = nullptr;
    if (type != TASK_TRIGGER_LOGON && type != TASK_TRIGGER_BOOT && type != TASK_TRIGGER_REGISTRATION &&
        type != TASK_TRIGGER_TIME && type != TASK_TRIGGER_IDLE)
      return E_NOTIMPL;
    auto data = std::make_shared<tasks::TriggerData>();
    data->type = type;
    d_->triggers.push_back(data);
    *trigger = new (std::nothrow) Trigger(d_, data);
    return *trigger ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Remove(VARIANT index) override {
    const auto at = IndexOf(d_->triggers, index);
    if (!at) return E_INVALIDARG;
    d_->triggers.erase(d_->triggers.begin() + static_cast<std::ptrdiff_t>(*at));
    return S_OK;
  }
  HRESULT Clear() override {
    d_->triggers.clear();
    return S_OK;
  }
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class ExecAction final : public com::ComObject<IExecAction> {
 public:
  ExecAction(Data d, std::shared_ptr<tasks::ActionData> a) : d_(std::move(d)), a_(std::move(a)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (OfferDispatch<IAction>(riid, IID_IAction, this, object) ||
        Offer<IExecAction>(riid, IID_IExecAction, this, object))
      return S_OK;
    return NoInterface(object);
  }
  ORVY_COM_NO_DISPATCH
  ORVY_STRING_PROPERTY(Id, a_->id)
  HRESULT get_Type(TASK_ACTION_TYPE* type) override {
    if (type == nullptr) return E_POINTER;
    *type = a_->type;
    return S_OK;
  }
  ORVY_STRING_PROPERTY(Path, a_->path)
  ORVY_STRING_PROPERTY(Arguments, a_->arguments)
  ORVY_STRING_PROPERTY(WorkingDirectory, a_->workingDirectory)

 private:
  Data d_;
  std::shared_ptr<tasks::ActionData> a_;
};

class ActionCollection final : public com::ComObject<IActionCollection> {
 public:
  explicit ActionCollection(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(IActionCollection)
  ORVY_COM_NO_DISPATCH
  HRESULT get_Count(LONG* count) override { return CollectionCount(d_->actions, count); }
  HRESULT get_Item(LONG index, IAction** action) override {
    return CollectionItem(d_->actions, index, action,
                          [this](const auto& data) -> IAction* { return new (std::nothrow) ExecAction(d_, data); });
  }
  HRESULT get__NewEnum(IUnknown** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_XmlText(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_XmlText(BSTR) override { return E_NOTIMPL; }
  HRESULT Create(TASK_ACTION_TYPE type, IAction** action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    if (type != TASK_ACTION_EXEC) return E_NOTIMPL;
    auto data = std::make_shared<tasks::ActionData>();
    d_->actions.push_back(data);
    *action = new (std::nothrow) ExecAction(d_, data);
    return *action ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Remove(VARIANT index) override {
    const auto at = IndexOf(d_->actions, index);
    if (!at) return E_INVALIDARG;
    d_->actions.erase(d_->actions.begin() + static_cast<std::ptrdiff_t>(*at));
    return S_OK;
  }
  HRESULT Clear() override {
    d_->actions.clear();
    return S_OK;
  }
  ORVY_STRING_PROPERTY(Context, d_->actionContext)
  const Data& data() const { return d_; }

 private:
  Data d_;
};

class TaskDefinition final : public com::ComObject<ITaskDefinition>, public tasks::DefinitionAccess {
 public:
  explicit TaskDefinition(Data d) : d_(std::move(d)) {}
  ORVY_QUERY_INTERFACE(ITaskDefinition)
  ORVY_COM_NO_DISPATCH

  template <class Object, class Interface>
  HRESULT Part(Interface** out) {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) Object(d_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_RegistrationInfo(IRegistrationInfo** v) override { return Part<RegistrationInfo>(v); }
  HRESULT get_Triggers(ITriggerCollection** v) override { return Part<TriggerCollection>(v); }
  HRESULT get_Settings(ITaskSettings** v) override { return Part<TaskSettings>(v); }
  HRESULT get_Principal(IPrincipal** v) override { return Part<Principal>(v); }
  HRESULT get_Actions(IActionCollection** v) override { return Part<ActionCollection>(v); }

  // Another definition's part: its values are copied in.
  HRESULT put_RegistrationInfo(IRegistrationInfo* v) override {
    auto* p = dynamic_cast<RegistrationInfo*>(v);
    if (p == nullptr) return E_INVALIDARG;
    const auto& o = *p->data();
    d_->description = o.description, d_->author = o.author, d_->version = o.version, d_->date = o.date;
    d_->documentation = o.documentation, d_->uri = o.uri, d_->source = o.source;
    return S_OK;
  }
  HRESULT put_Triggers(ITriggerCollection* v) override {
    auto* p = dynamic_cast<TriggerCollection*>(v);
    if (p == nullptr) return E_INVALIDARG;
    d_->triggers = tasks::Clone(*p->data()).triggers;
    return S_OK;
  }
  HRESULT put_Settings(ITaskSettings* v) override {
    auto* p = dynamic_cast<TaskSettings*>(v);
    if (p == nullptr) return E_INVALIDARG;
    d_->settings = p->data()->settings;
    d_->idle = p->data()->idle;
    return S_OK;
  }
  HRESULT put_Principal(IPrincipal* v) override {
    auto* p = dynamic_cast<Principal*>(v);
    if (p == nullptr) return E_INVALIDARG;
    d_->principal = p->data()->principal;
    return S_OK;
  }
  HRESULT put_Actions(IActionCollection* v) override {
    auto* p = dynamic_cast<ActionCollection*>(v);
    if (p == nullptr) return E_INVALIDARG;
    d_->actions = tasks::Clone(*p->data()).actions;
    d_->actionContext = p->data()->actionContext;
    return S_OK;
  }
  ORVY_STRING_PROPERTY(Data, d_->data)
  HRESULT get_XmlText(BSTR* xml) override {
    const auto bytes = tasks::ToXml(*d_);
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return tasks::GetString(text, xml);
  }
  HRESULT put_XmlText(BSTR xml) override {
    if (xml == nullptr) return E_INVALIDARG;
    const std::u16string text(xml);
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t c : text) {
      bytes.push_back(static_cast<std::uint8_t>(c));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    std::string error;
    auto parsed = tasks::FromXml(bytes, error);
    if (!parsed) return SCHED_E_MALFORMEDXML;
    *d_ = std::move(*parsed);
    return S_OK;
  }

  const tasks::TaskData& Definition() const override { return *d_; }

 private:
  Data d_;
};

}  // namespace

namespace tasks {
ITaskDefinition* NewDefinition(TaskData data) {
  return new (std::nothrow) TaskDefinition(std::make_shared<TaskData>(std::move(data)));
}
const TaskData* DefinitionOf(ITaskDefinition* definition) {
  auto* mine = dynamic_cast<DefinitionAccess*>(definition);
  return mine != nullptr ? &mine->Definition() : nullptr;
}
}  // namespace tasks

}  // namespace win::backend
