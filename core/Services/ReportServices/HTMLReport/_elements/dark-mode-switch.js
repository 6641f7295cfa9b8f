// Keeps a page's theme in step with the reader's last choice, which the report
// pages keep in local storage under "darkSwitch". A page with a "darkSwitch"
// checkbox lets the reader change it.
(function () {
  "use strict";

  function applyTheme(isDark) {
    if (isDark) {
      document.body.setAttribute("data-theme", "dark");
    } else {
      document.body.removeAttribute("data-theme");
    }
  }

  function storedThemeIsDark() {
    try {
      return window.localStorage.getItem("darkSwitch") === "dark";
    } catch (error) {
      return false; // storage may be switched off for local files
    }
  }

  function storeTheme(isDark) {
    try {
      if (isDark) {
        window.localStorage.setItem("darkSwitch", "dark");
      } else {
        window.localStorage.removeItem("darkSwitch");
      }
    } catch (error) {
      // the choice then lasts as long as the page
    }
  }

  applyTheme(storedThemeIsDark());

  var darkSwitch = document.getElementById("darkSwitch");
  if (darkSwitch) {
    darkSwitch.checked = storedThemeIsDark();
    darkSwitch.addEventListener("change", function () {
      applyTheme(darkSwitch.checked);
      storeTheme(darkSwitch.checked);
    });
  }
})();
