/*
 * Adds an empty message map that chains to CDialog's.
 */
#include "CDialogEx.h"

const MessageMap CDialogEx::kMessageMap = {CDialog::ClassMessageMap(), nullptr, 0};

const MessageMap* CDialogEx::GetMessageMap() const { return &kMessageMap; }
