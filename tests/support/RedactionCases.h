#pragma once

#include <string>
#include <vector>

#include "KorvaneKit/storage/SecretRedactor.h"

namespace korvane::testing {

struct RedactionCase {
    std::string command;
    std::string stored;  // the command as kept; the same text when nothing is secret
};

// Secrets in each shell's and each tool's own syntax, and the commands that look alike but
// hide nothing, which must come back as typed. Shared by every path that redacts: the
// recording hook, the import and the secret finder.
inline const std::vector<RedactionCase>& shellSyntaxRedactionCases() {
    static const std::string R(SecretRedactor::placeholder);
    static const std::vector<RedactionCase> cases = {
        // fish has no NAME=value: `set` with its scope and export options.
        {"set -x API_TOKEN abcd1234efgh5678", "set -x API_TOKEN " + R},
        {"set -gx AWS_SECRET_ACCESS_KEY wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY",
         "set -gx AWS_SECRET_ACCESS_KEY " + R},
        {"set --universal --export DB_PASSWORD 'a b'; echo ok",
         "set --universal --export DB_PASSWORD " + R + "; echo ok"},
        {"set GITHUB_TOKEN abc", "set GITHUB_TOKEN " + R},
        {"set -x PATH /opt/bin $PATH", "set -x PATH /opt/bin $PATH"},
        {"set -e API_TOKEN", "set -e API_TOKEN"},
        {"set -q API_TOKEN; or echo unset", "set -q API_TOKEN; or echo unset"},
        {"git reset TOKEN_FILE x", "git reset TOKEN_FILE x"},
        {"true;set API_TOKEN abc", "true;set API_TOKEN " + R},
        {"set\tAPI_TOKEN abc", "set\tAPI_TOKEN " + R},
        {"set\u00A0API_TOKEN abc", "set\u00A0API_TOKEN " + R},
        // kubectl: every literal of a secret, and the secret-named keys of anything else.
        {"kubectl create secret generic db --from-literal=password=s3cret",
         "kubectl create secret generic db --from-literal=password=" + R},
        {"kubectl create secret generic db --from-literal=user=admin --from-literal='key=s 3'",
         "kubectl create secret generic db --from-literal=user=" + R + " --from-literal='key=" + R +
             "'"},
        {"kubectl create configmap app --from-literal=db_password=s3cret",
         "kubectl create configmap app --from-literal=db_password=" + R},
        {"kubectl create configmap app --from-literal=color=blue",
         "kubectl create configmap app --from-literal=color=blue"},
        // openssl names the password's source before it.
        {"openssl enc -pass pass:s3cret -in a", "openssl enc -pass pass:" + R + " -in a"},
        {"openssl rsa -passin pass:s3cret -passout pass:n3w -in k.pem",
         "openssl rsa -passin pass:" + R + " -passout pass:" + R + " -in k.pem"},
        {"openssl enc -pass env:PASSPHRASE -in a", "openssl enc -pass env:PASSPHRASE -in a"},
        {"openssl enc -pass file:pw.txt -in a", "openssl enc -pass file:pw.txt -in a"},
        {"openssl enc -pass stdin -in a", "openssl enc -pass stdin -in a"},
        // htpasswd in batch mode: file, user, password; with -n only user, password.
        {"htpasswd -b .htpasswd user s3cret", "htpasswd -b .htpasswd user " + R},
        {"htpasswd -cbB /etc/nginx/.htpasswd ann s3cret && nginx -s reload",
         "htpasswd -cbB /etc/nginx/.htpasswd ann " + R + " && nginx -s reload"},
        {"htpasswd -nb ann s3cret > auth", "htpasswd -nb ann " + R + " > auth"},
        {"htpasswd -b f ann 'two words'", "htpasswd -b f ann " + R},
        {"htpasswd -c .htpasswd ann", "htpasswd -c .htpasswd ann"},
        {"htpasswd -v .htpasswd ann", "htpasswd -v .htpasswd ann"},
        // A password option is a whole option name, never the end of another one.
        {"kovo search --current-pwd git", "kovo search --current-pwd git"},
        {"ls --show-pwd x", "ls --show-pwd x"},
        {"tool --bypass x", "tool --bypass x"},
        {"tool --pwd s3cret", "tool --pwd " + R},
        {"tool --pass s3cret", "tool --pass " + R},
        {"tool --db-password s3cret --admin-token=t0k",
         "tool --db-password " + R + " --admin-token=" + R},
        {"tool \"--password=s3cret\"", "tool \"--password=" + R + "\""},
        {"ssh -p 2222 host", "ssh -p 2222 host"},
        {"docker run -p 8080:80 nginx", "docker run -p 8080:80 nginx"},
        {"git add -p", "git add -p"},
        {"mkdir -p a/b", "mkdir -p a/b"},
        {"psql -p 5432 app", "psql -p 5432 app"},
        {"mysql -u root -p mydb", "mysql -u root -p mydb"},
        // A quoted secret goes whole, in single, double or $'…' quotes; a quoted user:password
        // keeps its user and quotes.
        {"sshpass -p 'correct horse battery staple' ssh root@10.0.0.5",
         "sshpass -p " + R + " ssh root@10.0.0.5"},
        {"sshpass -p \"pa ss\" ssh h", "sshpass -p " + R + " ssh h"},
        {"sshpass -p $'pa\\' ss' ssh h", "sshpass -p " + R + " ssh h"},
        {"docker login -u ada -p 'pa ss'", "docker login -u ada -p " + R},
        {"podman login -p \"pa \\\" ss\" quay.io", "podman login -p " + R + " quay.io"},
        {"mysql -u root -p'my pass' db", "mysql -u root -p" + R + " db"},
        {"mysqldump -p\"my pass\" shop > shop.sql", "mysqldump -p" + R + " shop > shop.sql"},
        {"curl -u 'alice:open sesame' https://example.com",
         "curl -u 'alice:" + R + "' https://example.com"},
        {"curl -u \"alice:open sesame\" https://example.com",
         "curl -u \"alice:" + R + "\" https://example.com"},
        {"curl -u $'alice:open sesame' https://example.com",
         "curl -u $'alice:" + R + "' https://example.com"},
        {"curl --user alice:'open sesame' https://example.com",
         "curl --user alice:" + R + " https://example.com"},
        {"tool --password $'a b' -v", "tool --password " + R + " -v"},
        {"tool --token \"a \\\" b\" -v", "tool --token " + R + " -v"},
        {"export API_TOKEN=$'a b'; make", "export API_TOKEN=" + R + "; make"},
        {"curl -u 'alice' https://example.com", "curl -u 'alice' https://example.com"},
        // A quoted URL keeps spaces in its user name and password.
        {"psql \"postgres://ada:pa ss@db/app\"", "psql \"postgres://ada:" + R + "@db/app\""},
        {"git clone 'https://ann lee:a b@git.example/r.git'",
         "git clone 'https://ann lee:" + R + "@git.example/r.git'"},
        // A port that a space or a punctuation mark follows ends the URL; what follows is typed
        // text, and stays. A password of one word that begins with digits is still a password.
        {"echo \"http://localhost:3000 is up, mail ops@example.com\"",
         "echo \"http://localhost:3000 is up, mail ops@example.com\""},
        {"notify-send \"http://127.0.0.1:8000, logged in as ann@host\"",
         "notify-send \"http://127.0.0.1:8000, logged in as ann@host\""},
        {"echo \"http://localhost:3000, mail ops@example.com\"",
         "echo \"http://localhost:3000, mail ops@example.com\""},
        {"echo 'https://staging:8443, owner: team@corp.io'",
         "echo 'https://staging:8443, owner: team@corp.io'"},
        {"echo \"http://localhost:3000. Mail ops@example.com\"",
         "echo \"http://localhost:3000. Mail ops@example.com\""},
        {"echo \"http://localhost:3000\" ann@host", "echo \"http://localhost:3000\" ann@host"},
        {"git clone \"https://admin:2024!@git.example/r.git\"",
         "git clone \"https://admin:" + R + "@git.example/r.git\""},
        {"psql 'postgres://ada:8000ab cd@db/app'", "psql 'postgres://ada:" + R + "@db/app'"},
    };
    return cases;
}

// Typed text after a URL, in every form the redactor reads a URL in (in double quotes, in
// single quotes, bare; with a port, a port and a path, neither), then each punctuation mark
// that can end a sentence or a parenthesis: nothing of it is a password. A colon right after
// a quoted host is left out: it reads as a user name's, before a password that begins with a
// space ("mysql://root: two words @h").
inline std::vector<RedactionCase> urlThenPunctuationCases() {
    std::vector<RedactionCase> cases;
    for (const std::string quote : {"\"", "'", ""}) {
        for (const std::string url :
             {"http://localhost:3000", "https://127.0.0.1:8443/app", "http://localhost"}) {
            for (const char mark : std::string(",.;:!?)")) {
                if (mark == ':' && !quote.empty() && url == "http://localhost") {
                    continue;
                }
                const std::string command = "echo " + quote + (quote.empty() ? "" : "(") + url +
                                            mark + " mail ann: ops@example.com" + quote;
                cases.push_back({command, command});
            }
        }
    }
    return cases;
}

}  // namespace korvane::testing
