#pragma once
// A member-function call bound to its object (and an argument), run later by whoever holds
// the ISimpleBind: the way a worker hands a call to the UI thread.

class ISimpleBind {
 public:
  virtual void Invoke() = 0;

 protected:
  ~ISimpleBind() = default;  // binders live on their caller's stack; never deleted through this
};

template <typename T, typename TPtr, typename R>
class mf_bind_t : public ISimpleBind {
 public:
  using Method = R (T::*)();
  mf_bind_t(Method method, TPtr object) : method_(method), object_(object) {}
  void Invoke() override { ((*object_).*method_)(); }

 private:
  Method method_;
  TPtr object_;
};

template <typename T, typename TPtr, typename R, typename A1>
class mf_bind_t_1 : public ISimpleBind {
 public:
  using Method = R (T::*)(A1);
  mf_bind_t_1(Method method, TPtr object, A1 arg) : method_(method), object_(object), arg_(arg) {}
  void Invoke() override { ((*object_).*method_)(arg_); }

 private:
  Method method_;
  TPtr object_;
  A1 arg_;
};
