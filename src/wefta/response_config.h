// ResponseConfig: a route's response settings. Every request works on its own copy, through which the
// handler steers the output (output type, view, layout, include files, the request log line). The copy
// belongs to the request's task; the `data` map is a shared handle, as M is.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"

namespace wefta {

struct App;

struct ResponseConfig {
  std::string AppName;                 // the application's name as registered; empty on global routes
  std::shared_ptr<wefta::App> App;     // the route's application; none on global routes
  std::string ControllerName;          // lower-cased controller type name without "controller"
  std::string MethodName;              // the handler's name as declared
  std::string ViewName;                // view file relative to ViewsPath; derived by the writer when empty
  wefta::OutputType OutputType;        // 0 until chosen
  bool IgnoreValidation = false;       // skip the application's validation for this request
  std::string LayoutTemplate;          // layout relative to ViewsPath; empty: no layout
  std::string ViewsPath;
  std::vector<std::string> IncludeFiles;  // the include files, unless IncludeList is set
  // When set, the include files in place of IncludeFiles: a list shared between requests and never
  // copied (a page frame's standard list). A handler that sets the files itself after it resets this.
  std::shared_ptr<const std::vector<std::string>> IncludeList;
  bool NoLog = false;                  // no INFO request line
  std::map<std::string, std::string> Headers;  // carried; nothing applies it

  // The include files the render reads.
  const std::vector<std::string>& Includes() const { return IncludeList ? *IncludeList : IncludeFiles; }

  // Values attached to the settings, by the rules of M::Get.
  toolkit::Value Data(const std::string& key, const toolkit::Value& def = {}) const;
  void SetData(const std::string& key, toolkit::Value value);

 private:
  mutable toolkit::M data_ = toolkit::M::Nil();
};

}  // namespace wefta
