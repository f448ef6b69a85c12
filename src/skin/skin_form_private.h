#pragma once
// What the files of the skinned window share beside its class.

#include <QString>
#include <QWidget>

#include "skin/skin_form.h"

namespace skin_form_detail {

inline int ShowStateOf(const QWidget& w) {
  const Qt::WindowStates s = w.windowState();
  if (s & Qt::WindowMinimized) return ssMinimized;
  if (s & Qt::WindowMaximized) return ssMaximized;
  return ssNormal;
}

// The title a window shows: its own, with the modified mark resolved.
inline QString ShownTitle(const QWidget& w) {
  QString title = w.windowTitle();
  title.replace(QStringLiteral("[*]"), w.isWindowModified() ? QStringLiteral("*") : QString());
  return title;
}

}  // namespace skin_form_detail
