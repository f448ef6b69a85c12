#pragma once
// A picture lent to another bitmap for a while, without a copy: its pixels
// go over when the loan is made and come back however the scope that made
// it ends, so a throw on the way cannot leave them with the borrower.

#include "core/bitmap.h"

class TLentPicture {
 public:
  TLentPicture(TBitmap& owner, TBitmap& borrower) noexcept : owner_(owner), borrower_(borrower) {
    borrower_.SwapPicture(owner_);
  }
  ~TLentPicture() { owner_.SwapPicture(borrower_); }
  TLentPicture(const TLentPicture&) = delete;
  TLentPicture& operator=(const TLentPicture&) = delete;

 private:
  TBitmap& owner_;
  TBitmap& borrower_;
};
