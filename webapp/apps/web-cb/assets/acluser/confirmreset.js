// The page of a password-reset link: the link carries the account under "1" and the mailed token under
// "2"; the person types the new password twice and the page saves it with the token.
(function () {
  'use strict';

  var params = new URLSearchParams(window.location.search);
  var userID = params.get('1') || '';
  var tokenID = params.get('2') || '';

  var form = document.getElementById('reset-form');
  var password = document.getElementById('reset-password');
  var confirmation = document.getElementById('reset-confirm');
  var passwordError = document.getElementById('reset-password-error');
  var confirmError = document.getElementById('reset-confirm-error');
  var formError = document.getElementById('reset-error');
  var done = document.getElementById('reset-done');
  var save = document.getElementById('reset-save');

  function show(el, text) {
    el.textContent = text;
    el.hidden = !text;
  }

  function clearMessages() {
    show(passwordError, '');
    show(confirmError, '');
    show(formError, '');
    password.removeAttribute('aria-invalid');
    confirmation.removeAttribute('aria-invalid');
  }

  if (!userID || !tokenID) {
    show(formError, 'This link is not complete. Ask for a new one on the sign-in page.');
    save.disabled = true;
    password.disabled = true;
    confirmation.disabled = true;
    return;
  }

  form.addEventListener('submit', function (ev) {
    ev.preventDefault();
    clearMessages();
    if (!password.value) {
      show(passwordError, 'Enter the new password.');
      password.setAttribute('aria-invalid', 'true');
      password.focus();
      return;
    }
    if (confirmation.value !== password.value) {
      show(confirmError, 'The two passwords differ.');
      confirmation.setAttribute('aria-invalid', 'true');
      confirmation.focus();
      return;
    }
    save.disabled = true;
    fetch('/web-cb/acluser/savenewpassword', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      credentials: 'same-origin',
      body: JSON.stringify({userid: userID, tokenid: tokenID, newpassword: password.value})
    }).then(function (res) {
      if (!res.ok) throw new Error('The server answered ' + res.status + '.');
      return res.json();
    }).then(function (answer) {
      if (answer === null) {
        form.hidden = true;
        show(done, 'Your password has been changed. You can now sign in with it.');
        document.getElementById('reset-signin').hidden = false;
        return;
      }
      var text = typeof answer === 'string' ? answer : (answer && answer.message) || 'The password was not changed.';
      if (/token/i.test(text)) text += ' The link may have been used already; ask for a new one on the sign-in page.';
      show(formError, text);
      save.disabled = false;
    }).catch(function (err) {
      show(formError, 'The password was not changed: ' + err.message);
      save.disabled = false;
    });
  });
})();
